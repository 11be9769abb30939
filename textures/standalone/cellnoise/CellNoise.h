// The cellular feature-point noise of the granite, leather and wood
// textures (and the cell hash and search order of the cellular texture):
// space in unit cells, each cell's pseudo-random numbers drawn from a hash
// of its integer coordinates, so no point is ever stored.
//
// All integer arithmetic is on unsigned 32-bit values and wraps. A cell's
// numbers are r1 = cellRandomStep(cellSeed(c)), r2, r3 the next steps; their
// uniforms (r / 2^32) place its one feature point, r3 is its id, and a
// later number of the cell is cellRandomStep(id).
//
// The search tables are constants: cellSearchOrder3D lists the 343 offsets
// of -3..3 on each axis by the smallest squared distance (the bound) from a
// point of the centre cell to the offset cell, so a search may stop as soon
// as the bound of the next row cannot beat what it holds; cellSearchOrder2D
// is the 21-row order of the wood's grain dots.
//
// Threads: everything here is a pure function of its arguments or constant.
#pragma once
#include "framework/base/Vector.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace TUtils {

struct CellOffset3D {
  int dx, dy, dz, bound;
};
struct CellOffset2D {
  int dx, dy, bound;
};

inline constexpr int cellSearchRows3D = 343;
inline constexpr int cellSearchRows2D = 21;
extern const std::array<CellOffset3D, cellSearchRows3D> cellSearchOrder3D;
extern const std::array<CellOffset2D, cellSearchRows2D> cellSearchOrder2D;

// The hash of cell (cx, cy, cz); the two-dimensional form takes cz = 0.
inline uint32_t cellSeed(int32_t cx, int32_t cy, int32_t cz) {
  const uint32_t x = uint32_t(cx), y = uint32_t(cy), z = uint32_t(cz);
  uint32_t h = x ^ y ^ (x << 3) ^ (y >> 2);
  h = h * 131779u - y + 3u * z;
  h = h * 19394489u - 359046303u;
  return h ^ ((h ^ z) << 1);
}

// The next number of a cell's sequence.
inline uint32_t cellRandomStep(uint32_t x) { return x * 1217u + 179424671u; }

// A number as a uniform in [0, 1), in double precision.
inline double cellUniform(uint32_t r) { return double(r) / 4294967296.0; }

// The cell holding coordinate q: floor(q), held within +-2^30 so that the
// offsets of a search never overflow (a coordinate that far out has no
// pattern left at float precision anyway); 0 for a NaN.
inline int32_t cellFloor(float q) {
  constexpr float limit = 1073741824.0f;
  if (!(q > -limit)) return q != q ? 0 : -int32_t(limit);
  if (!(q < limit)) return int32_t(limit);
  return int32_t(std::floor(q));
}

// A cell's feature point and id, for a jitter j (0: the cell's centre; 1:
// anywhere in the cell).
struct CellPoint {
  Vector p;
  uint32_t id;
};
inline CellPoint cellFeaturePoint(int32_t cx, int32_t cy, int32_t cz, float j) {
  const uint32_t r1 = cellRandomStep(cellSeed(cx, cy, cz)), r2 = cellRandomStep(r1), r3 = cellRandomStep(r2);
  const float x1 = float(cellUniform(r1)), x2 = float(cellUniform(r2)), x3 = float(cellUniform(r3));
  return {Vector(float(cx) + 0.5f + (x1 - 0.5f) * j, float(cy) + 0.5f + (x2 - 0.5f) * j,
                 float(cz) + 0.5f + (x3 - 0.5f) * j),
          r3};
}

// The squared distance between two points, in single precision.
inline float cellDistance2(const Vector& a, const Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The two nearest feature points of p (in cell units): their squared
// distances f1 <= f2 and ids.
struct NearestTwo {
  float f1, f2;
  uint32_t id1, id2;
};
NearestTwo cellularNearestTwo(const Vector& p, float jitter);

// The fourth uniform of a cell, from its id, in single precision.
inline float cellFourthUniform(uint32_t id) { return float(cellUniform(cellRandomStep(id))); }

}  // namespace TUtils
