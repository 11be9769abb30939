// The displaced triangle grids of a displaced base-mesh face, as far as the
// original-point queries read them: a grid of n segments per side holds
// (n+1)(n+2)/2 displaced vertices row after row (row r has n+1-r points, so
// point (r, c) is element r(2n - r + 3)/2 + c) and the undisplaced base
// triangle with its three edge subdivision levels. StaticGrid maps a point
// of one of its cells back to the base triangle (placed by its owner's
// matrix); MovingGrid does the same for a grid whose vertices and base
// corners move linearly over its motion segment.
//
// Cells: k < n*n is the upright cell (r, c) = (k / n, k % n) with corners
// (r, c), (r, c+1), (r+1, c); k >= n*n, with j = k - n*n, is the inverted
// cell with r = j / n + 1, c = j % n and corners (r, c), (r, c-1), (r-1, c).
// A cell index that names no cell of the triangle answers false and leaves
// the output alone. The grids do not own their arrays; queries only read.
//
// A grid is the owner of the triangle primitives it hands to the ray server:
// static triangles (type 768) of a StaticGrid and moving grid triangles
// (type 770) of a MovingGrid, each carrying its cell index as its face index,
// which getIndex answers.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

// The owner record of a static grid: the matrix applied to its undisplaced points.
struct GridOwner {
  Matrix matrix = Matrix::identity();
};

// The smallest power of two not below the largest of the three levels, 1
// for levels of at most 1 (with float logarithms).
int gridCellsPerSide(const float levels[3]);
// Element of point (r, c) in the vertex array of a grid of n segments.
inline int gridVertexIndex(int n, int r, int c) { return r * (2 * n - r + 3) / 2 + c; }
// The base-triangle coordinates (a, b) of cell k's corners at m cells per
// side, (1 - a - b, a, b) being the base weights; false for no such cell.
bool gridCellCorners(int m, int k, float a[3], float b[3]);

struct StaticGrid : GeometryGenerator {
  static constexpr int triangleType = 768;

  // The cell index of one of the grid's triangles.
  static int getIndex(const GenericPrimitive* triangle) { return triangle->id; }

  GridOwner* owner = nullptr;
  int n = 0;
  const Vector* vertices = nullptr;
  Vector corners[3];
  float edgeLevels[3] = {1, 1, 1};

  bool getTriangleVertices(int cell, Vector out[3]) const;
  // The undisplaced point of cell weights w in cell `cell`.
  bool getOriginalPoint(int cell, const Vector& w, Vector& out) const;
};

struct MovingGrid : GeometryGenerator {
  static constexpr int triangleType = 770;

  static int getIndex(const GenericPrimitive* triangle) { return triangle->id; }

  int n = 0;
  const Vector* positions = nullptr;
  const Vector* deltas = nullptr;
  Vector corners[3];
  Vector cornerDeltas[3];
  float startTime = 0, endTime = 1;
  float edgeLevels[3] = {1, 1, 1};

  // The cell's corners at s along the motion deltas.
  bool getTriangleVertices(int cell, float s, Vector out[3]) const;
  // The undisplaced point at ray time `time`.
  bool getOriginalPoint(int cell, const Vector& w, double time, Vector& out) const;
};

}  // namespace TUtils
