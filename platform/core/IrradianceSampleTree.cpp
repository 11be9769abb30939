/*
 * Orders a copy of the samples into a kd-tree stored without child pointers: a range's node is its
 * middle element and the parts on either side are its subtrees, so build and the header's query
 * must compute the middle alike.
 */
#include "platform/core/IrradianceSampleTree.h"

#include <algorithm>

namespace TUtils {

void IrradianceSampleTree::build(const std::vector<IrradianceMapSample>& all) {
  samples = all;
  axes.assign(all.size(), 0);
  buildRange(0, all.size());
  // Decoded only after buildRange has reordered the samples, so that colours[i] belongs to
  // samples[i].
  colours.resize(samples.size());
  for (size_t i = 0; i < samples.size(); i++) colours[i] = unpackSharedExponent(samples[i].rgbe);
}

void IrradianceSampleTree::clear() {
  std::vector<IrradianceMapSample>().swap(samples);
  std::vector<Color>().swap(colours);
  axes.clear();
}

void IrradianceSampleTree::buildRange(size_t lo, size_t hi) {
  // Iterative on the larger half, so the depth stays logarithmic.
  while (hi - lo > 1) {
    float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = lo; i < hi; i++)
      for (int k = 0; k < 3; k++) {
        mn[k] = std::min(mn[k], samples[i].position[k]);
        mx[k] = std::max(mx[k], samples[i].position[k]);
      }
    int axis = 0;
    for (int k = 1; k < 3; k++)
      if (mx[k] - mn[k] > mx[axis] - mn[axis]) axis = k;
    // The node sits at the upper middle: for lo 0 and hi 4 it is 2, leaving two samples to its
    // left and one to its right.
    const size_t mid = lo + (hi - lo) / 2;
    // Ties on the axis go either way; the query looks at both sides of an equal coordinate.
    std::nth_element(samples.begin() + std::ptrdiff_t(lo), samples.begin() + std::ptrdiff_t(mid),
                     samples.begin() + std::ptrdiff_t(hi),
                     [axis](const IrradianceMapSample& a, const IrradianceMapSample& b) {
                       return a.position[axis] < b.position[axis];
                     });
    axes[mid] = (unsigned char)axis;
    if (mid - lo < hi - mid - 1) {
      buildRange(lo, mid);
      lo = mid + 1;
    } else {
      buildRange(mid + 1, hi);
      hi = mid;
    }
  }
}

}  // namespace TUtils
