// The context a light starts a photon in: the ray (origin, direction, time,
// range, weight, through setRay), the photon's power, and, when the photon
// asks for them (rayFlagPhotonDensities), the emission weight, density and
// emitter normal. rayFlagDiffusePhoton tells a diffuse photon from a caustic
// one. Its numbers come from a seeded stream, so a seed gives the same
// photons on any thread.
#pragma once
#include "platform/core/TeskContext.h"

#include <cstdint>

namespace TUtils {

class TESK_CORE_API TeskPhotonContext : public TeskContext {
public:
  explicit TeskPhotonContext(uint64_t seed = 1) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  // The next number of the photon's stream, uniform in [0, 1).
  float getPhotonRandom() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return float(z >> 40) * (1.0f / 16777216.0f);
  }

  Color power;               // the photon's power
  float emissionWeight = 0;  // with rayFlagPhotonDensities
  float emissionDensity = 0;
  Vector emitterNormal;

private:
  uint64_t state;
};

}  // namespace TUtils
