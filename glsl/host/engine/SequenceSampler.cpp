/*
 * Computes sample values as a radical inverse plus a hashed rotation, wrapped into [0, 1). start
 * must run before value or handOn, which read the fields it fills. A fresh start leaves
 * sampleIndex as it was.
 */
#include "glsl/host/engine/SequenceSampler.h"

#include "platform/core/TeskContext.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {  // splitmix64 step over the running hash
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 30, h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27, h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

uint64_t bitsOf(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Mirrors the digits of i about the point: in base 2, 6 (110) gives 1/4 + 1/8 = 0.375, and 0 gives
// 0.
double radicalInverse(uint32_t base, uint32_t i) {
  double inverse = 1.0 / base, f = inverse, r = 0;
  for (; i > 0; i /= base, f *= inverse) r += f * double(i % base);
  return r;
}

}  // namespace

void SequenceSampler::start(const TeskContext& rc, uint32_t pattern, uint32_t count) {
  active = true;
  const SamplingState& from = rc.sampling;
  if (from.active) {
    // A zero pattern or count falls back to the argument; index, seed and dimension are taken even
    // when zero.
    patternId = from.patternId ? from.patternId : pattern;
    sampleCount = from.sampleCount ? from.sampleCount : count;
    sampleIndex = from.sampleIndex;
    seed = uint64_t(from.seedHigh) << 32 | from.seedLow;
    firstDimension = from.dimension;
    return;
  }
  patternId = pattern;
  sampleCount = count;
  firstDimension = 0;
  seed = mix(mix(mix(mix(mix(pattern, uint64_t(rc.threadIndex)), uint64_t(rc.shadeStamp)), bitsOf(rc.imageX)),
                 bitsOf(rc.imageY)),
             uint64_t(rc.rayDepth));
}

void SequenceSampler::handOn(SamplingState& child) const {
  child.active = 1;
  child.patternId = patternId;
  child.sampleCount = sampleCount;
  child.sampleIndex = sampleIndex;
  child.seedLow = uint32_t(seed);
  child.seedHigh = uint32_t(seed >> 32);
  child.dimension = firstDimension + kDimensionsPerDraw;
}

double SequenceSampler::value(int dimension) const {
  static constexpr uint32_t kBases[3] = {2, 3, 5};
  const uint32_t d = firstDimension + uint32_t(dimension);
  // The top 53 bits fit a double exactly, keeping the rotation below 1. It ignores sampleIndex, so
  // a dimension's samples all shift alike.
  const double rotation = double(mix(seed, uint64_t(d)) >> 11) * 0x1.0p-53;
  const double v = radicalInverse(kBases[d % 3], sampleIndex) + rotation;
  // Wraps the sum: 0.75 + 0.5 gives 0.25.
  return v - std::floor(v);
}

}  // namespace TUtils
