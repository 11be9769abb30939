// The sample generator of one shader run's sequence samples (the dialect's
// tr_randomSample): made by the first such lookup of the run, on the run's
// stack, from the shading point's identity, so a point draws the same values
// each time it is shaded and neighbouring points draw unrelated ones. Each
// dimension is a radical inverse of the sample index, rotated by the point.
#pragma once
#include <cstdint>

namespace TUtils {

class TeskContext;

struct SequenceSampler {
  // The pattern of GLSL sequence samples.
  static constexpr uint32_t kGLSLPattern = 144007969;

  bool active = false;
  uint32_t patternId = 0;
  uint32_t sampleCount = 0;
  uint32_t sampleIndex = 0;
  uint64_t seed = 0;

  void start(const TeskContext& rc, uint32_t pattern, uint32_t count);
  // In [0, 1) for dimensions 0, 1 and 2.
  double value(int dimension) const;
};

}  // namespace TUtils
