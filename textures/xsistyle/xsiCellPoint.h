// The cell hash of the Softimage-style cell and flagstone textures: one
// feature point per integer cell of the plane at a hashed position in the
// cell, and the walk over the centre cell's neighbours, nearest first, with
// each neighbour's lower limit of the squared distance (in cell units) from
// any point of the centre cell, so a walk can stop once nothing farther can
// be nearer. The hash is 32-bit unsigned arithmetic with wrap-around on the
// cells' 32-bit patterns.
//
// Threads: pure functions and a read-only table.
#pragma once
#include <cmath>
#include <cstdint>

namespace TUtils::xsicell {

struct NeighbourOffset {
  int32_t dx, dy;
  int32_t bound;  // the least squared distance from the centre cell to this one
};

inline constexpr int neighbourCount = 21;

// The centre, its eight neighbours, then the twelve cells two away along an
// axis (the corners two away on both axes are never nearer than the others).
inline constexpr NeighbourOffset neighbourTable[neighbourCount] = {
    {0, 0, 0},   {-1, 0, 0}, {1, 0, 0},  {0, -1, 0}, {0, 1, 0},  {-1, 1, 0}, {-1, -1, 0},
    {1, -1, 0},  {1, 1, 0},  {-1, 2, 1}, {0, 2, 1},  {1, 2, 1},  {-1, -2, 1}, {0, -2, 1},
    {1, -2, 1},  {-2, 1, 1}, {-2, 0, 1}, {-2, -1, 1}, {2, 1, 1},  {2, 0, 1},  {2, -1, 1}};

// The feature point's position in cell (cx, cy), each coordinate in [0, 1).
struct CellPoint {
  double fx, fy;
};

inline CellPoint cellPoint(int32_t cx, int32_t cy) {
  const uint32_t x = uint32_t(cx), y = uint32_t(cy);
  uint32_t h = x ^ y ^ (x << 3) ^ (y >> 2);
  h = h * 131779u - y;
  const uint32_t e = h * 19394489u - 359046303u;
  const uint32_t s = e ^ (2u * e);
  const uint32_t a = s * 1217u + 179424671u;
  const uint32_t b = a * 1217u + 179424671u;
  constexpr double scale = 1.0 / 4294967296.0;
  return {double(a) * scale, double(b) * scale};
}

// The low 32 bits of an integer-valued v (a floor or a truncation), as a
// cell index: the value itself inside the 32-bit range, wrapped beyond it,
// where a float no longer tells cells apart anyway.
inline int32_t cellIndex(double v) {
  if (v >= -2147483648.0 && v < 2147483648.0) return int32_t(v);
  if (!std::isfinite(v)) return 0;
  double m = std::fmod(v, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return int32_t(uint32_t(m));
}

// Cell c moved by d, wrapping as the hash does.
inline int32_t offsetCell(int32_t c, int32_t d) { return int32_t(uint32_t(c) + uint32_t(d)); }

// The feature point of cell (cx, cy) in the plane, each coordinate the sum
// formed in double precision and rounded to float.
struct FeaturePoint {
  float x, y;
};

inline FeaturePoint featurePoint(int32_t cx, int32_t cy) {
  const CellPoint f = cellPoint(cx, cy);
  return {float(double(cx) + f.fx), float(double(cy) + f.fy)};
}

}  // namespace TUtils::xsicell
