// interpolateTransfer: the transfer vector at a point of a triangle, the
// barycentric blend of its three corner points' vectors (each `values`
// floats, point-major) into `out`. Shared by the bake's bounces and the
// relight. Pure; any thread.
#pragma once
#include <cstddef>

namespace TUtils {

inline void interpolateTransfer(const float* transfer, size_t values, const int points[3], const float bary[3],
                                float* out) {
  const float* a = transfer + size_t(points[0]) * values;
  const float* b = transfer + size_t(points[1]) * values;
  const float* c = transfer + size_t(points[2]) * values;
  for (size_t v = 0; v < values; v++) out[v] = bary[0] * a[v] + bary[1] * b[v] + bary[2] * c[v];
}

}  // namespace TUtils
