// The feature-point search of TexCellular: space in cubic cells of side
// `size`, each holding 0 to 9 feature points whose count and places come
// from the cell's hash (textures/standalone/cellnoise), none stored. The
// count follows a table of cumulative Poisson weights of the density.
// getDistances finds the three smallest squared distances F1 <= F2 <= F3
// (in cell units, times 1 / spread), visiting the cells nearest first and
// stopping when no further cell can hold a point nearer than F3.
//
// frameBegin copies the frame's density, size, spread and chess flag and
// builds the count table; nothing else writes. A search before the first
// frameBegin finds no point (the initial distances, scaled).
//
// Threads: frameBegin runs while nothing shades; getDistances runs on every
// render thread at once and only reads.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class CellularContext {
public:
  // Below this density every cell is empty.
  static constexpr float emptyDensity = 1e-6f;
  // What a distance holds until a point is found.
  static constexpr double unfound[3] = {1e97, 1e98, 1e99};

  void frameBegin(float density, float size, float spread, bool chess);
  // The three smallest squared distances from `point` and, with the chess
  // flag, the parity ids of their points (0 without).
  void getDistances(const Vector& point, double F[3], int ids[3]) const;

  // The count table: a cell whose first uniform exceeds n of T[1] .. T[9]
  // holds n points. T[0] = -1 until the first frameBegin.
  double T[11] = {-1};
  float density = 0.25f, size = 0.2f, spread = 0.5f;
  int chess = 0;
};

}  // namespace TUtils
