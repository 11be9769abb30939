// The radius look-ups of a stored irradiance map: a balanced kd-tree over
// the sample positions (a copy of the samples in the tree's order, split at
// the median of the longest axis, with their colours decoded once), built
// once when the map's samples are final and only read after that, from any
// thread.
#pragma once
#include "platform/core/TeskIrradianceMap.h"

#include <vector>

namespace TUtils {

class IrradianceSampleTree {
public:
  void build(const std::vector<IrradianceMapSample>& samples);
  void clear();
  // Calls visit(decoded colour, squared distance) for every sample within
  // `radius` of `p` (inclusive).
  template <class Visit>
  void query(const float p[3], float radius, Visit&& visit) const {
    if (samples.empty() || !(radius > 0)) return;
    queryRange(0, samples.size(), p, radius * radius, visit);
  }

private:
  template <class Visit>
  void queryRange(size_t lo, size_t hi, const float p[3], float r2, Visit& visit) const {
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const IrradianceMapSample& s = samples[mid];
      float d2 = 0;
      for (int k = 0; k < 3; k++) d2 += (s.position[k] - p[k]) * (s.position[k] - p[k]);
      if (d2 <= r2) visit(colours[mid], d2);
      const int axis = axes[mid];
      const float delta = p[axis] - s.position[axis];
      // The near side first; the far side only when the sphere reaches it.
      if (delta <= 0) {
        if (delta * delta <= r2) queryRange(mid + 1, hi, p, r2, visit);
        hi = mid;
      } else {
        if (delta * delta <= r2) queryRange(lo, mid, p, r2, visit);
        lo = mid + 1;
      }
    }
  }
  void buildRange(size_t lo, size_t hi);

  std::vector<IrradianceMapSample> samples;
  std::vector<Color> colours;  // of samples, decoded
  std::vector<unsigned char> axes;  // the split axis of each node (its median sample)
};

}  // namespace TUtils
