// The reference of the dirt textures' render tests: a floor (y = 0) beside a
// wall in the plane x = 0, of height h and far longer than the floor, seen
// from straight above. A floor point at distance x from the wall sees
// 1 - (1 - x / sqrt(x^2 + h^2)) / 2 of its cosine-weighted hemisphere open.
#pragma once
#include "platform/testing/PinholeReference.h"

#include <cmath>
#include <utility>
#include <vector>

namespace TUtils {

inline double viewFactorBesideWall(double x, double h) { return 1 - (1 - x / std::sqrt(x * x + h * h)) / 2; }

// The columns of a row of pixels of `view` (from `eye`) whose rays meet the
// floor between xMin and xMax, with where they meet it.
inline std::vector<std::pair<int, double>> floorColumns(const PinholeReference& view, const Vector& eye, int width,
                                                        int row, double xMin, double xMax) {
  std::vector<std::pair<int, double>> columns;
  for (int px = 0; px < width; px++) {
    const Vector d = view.direction(px, row);
    const double x = eye.x - d.x * eye.y / d.y;
    if (x >= xMin && x <= xMax) columns.emplace_back(px, x);
  }
  return columns;
}

}  // namespace TUtils
