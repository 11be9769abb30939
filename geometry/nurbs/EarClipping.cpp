/*
 * Cuts a polygon into triangles by linking its vertices in a ring of prev and next indices and
 * removing one ear at a time until two vertices remain.
 */
#include "geometry/nurbs/EarClipping.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace TUtils {

double earClipTriangulate(const Polyline& polygon, TriCallback& sink, EarCuts cuts) {
  const auto n = int32_t(polygon.size());
  if (n < 3) return 0;
  const auto count = size_t(n);
  std::vector<int32_t> prev(count), next(count), remaining(count);
  for (int32_t i = 0; i < n; i++) {
    prev[size_t(i)] = i == 0 ? n - 1 : i - 1;
    next[size_t(i)] = i == n - 1 ? 0 : i + 1;
    remaining[size_t(i)] = i;
  }
  auto at = [&](int32_t i) -> const DomainPoint& { return polygon[size_t(i)]; };
  auto isEar = [&](int32_t v, bool keepEdgeVertices) {
    const int32_t p = prev[size_t(v)], q = next[size_t(v)];
    // In a clockwise polygon a convex corner has a negative sign, so reflex and collinear corners
    // are never ears.
    if (orientationSign(at(p), at(v), at(q)) >= 0) return false;
    for (int32_t j : remaining) {
      if (j == v || j == p || j == q) continue;
      if (pointStrictlyInsideTriangle(at(p), at(v), at(q), at(j))) return false;
      if (keepEdgeVertices && pointStrictlyInsideSegment(at(p), at(q), at(j))) return false;
    }
    return true;
  };
  auto firstEar = [&](bool keepEdgeVertices) {
    size_t k = 0;
    while (k < remaining.size() && !isEar(remaining[k], keepEdgeVertices)) k++;
    return k;
  };
  for (int32_t t = 0; t < n - 2; t++) {
    size_t k = firstEar(cuts == EarCuts::KEEP_EDGE_VERTICES);
    // The second search drops the edge-vertex rule, so that rule alone cannot stop the clipping
    // while a plain ear is left.
    if (k == remaining.size() && cuts == EarCuts::KEEP_EDGE_VERTICES) k = firstEar(false);
    if (k == remaining.size()) {
      Polyline rest;
      // Vertices are only ever erased from remaining, so it is still in polygon order and its area
      // is meaningful.
      for (int32_t j : remaining) rest.push_back(at(j));
      const double left = std::fabs(doubledSignedArea(rest)) / 2;
      return std::isfinite(left) ? left : std::numeric_limits<double>::infinity();  // NaN points: all is lost
    }
    const int32_t v = remaining[k], p = prev[size_t(v)], q = next[size_t(v)];
    // Previous, ear, next runs clockwise; swapping the first two makes the triangle
    // counter-clockwise.
    sink.triangle(&at(v), &at(p), &at(q));
    next[size_t(p)] = q;
    prev[size_t(q)] = p;
    remaining.erase(remaining.begin() + std::ptrdiff_t(k));
  }
  return 0;
}

}  // namespace TUtils
