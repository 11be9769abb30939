// The sample generator of one shader run's sequence samples (the dialect's
// tr_randomSample): made by the first such lookup of the run, on the run's
// stack. It goes on from the sequence the context's sampling state holds
// (its scramble, from its first dimension on) when the state holds one, else
// it starts from the shading point's identity, so a point draws the same
// values each time it is shaded and neighbouring points draw unrelated ones.
// Each dimension is a radical inverse of the sample index, rotated by the
// scramble. A ray the run traces is handed the sequence (handOn): the
// child's draws take the dimensions after the run's.
#pragma once
#include <cstdint>

namespace TUtils {

class TeskContext;
struct SamplingState;

struct SequenceSampler {
  // The pattern of GLSL sequence samples.
  static constexpr uint32_t kGLSLPattern = 144007969;
  // The dimensions one draw gives (the three of tr_randomSample).
  static constexpr uint32_t kDimensionsPerDraw = 3;

  bool active = false;
  uint32_t patternId = 0;
  uint32_t sampleCount = 0;
  uint32_t sampleIndex = 0;
  uint64_t seed = 0;
  uint32_t firstDimension = 0;  // of the whole sequence, where this run's draws begin

  void start(const TeskContext& rc, uint32_t pattern, uint32_t count);
  // The state a child ray's samples go on from: this sequence, past the
  // dimensions of this run's draws.
  void handOn(SamplingState& child) const;
  // In [0, 1) for dimensions 0, 1 and 2 of this run's draws.
  double value(int dimension) const;
};

}  // namespace TUtils
