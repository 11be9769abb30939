#include "textures/mayastyle/FluidVoxelGrid.h"

#include <limits>

namespace TUtils {

int64_t fluidVoxelCount(int sx, int sy, int sz) {
  if (sx < 1 || sy < 1 || sz < 1) return -1;
  const int64_t n = int64_t(sx) * int64_t(sy);
  // An int list holds fewer than 2^31 elements, and sx * sy * sz must
  // stay a valid element index.
  if (n > std::numeric_limits<int>::max() / sz) return -1;
  return n * sz;
}

template <>
void FluidVoxelGrid<float>::bounds(float& lo, float& hi) const {
  lo = hi = outside;
  for (int i = 0; i < data.size(); i++) {
    const float v = data[i];
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
}

template <>
void FluidVoxelGrid<Color>::bounds(Color& lo, Color& hi) const {
  lo = hi = outside;
  for (int i = 0; i < data.size(); i++) {
    const Color& c = data[i];
    for (int ch = 0; ch < 3; ch++) {
      const float v = (&c.r)[ch];
      if (v < (&lo.r)[ch]) (&lo.r)[ch] = v;
      if (v > (&hi.r)[ch]) (&hi.r)[ch] = v;
    }
  }
}

}  // namespace TUtils
