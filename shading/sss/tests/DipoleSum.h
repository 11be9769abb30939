// What the sample tree's look-ups are checked and timed against: random
// samples on a sphere (irradiance rising towards +z) and the dipole sum over
// every sample at a point, in double precision (the tree's terms and sums
// are single). Shared by the kit's tests and bench_sss.
#pragma once
#include "platform/core/TeskIrradianceMap.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/sss/SSS2Params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace TUtils::Testing {

// One channel's dipole term at squared distance r2.
inline double dipoleTerm(float alphaPrime, float sigmaTr, float zr, float zv, double r2) {
  const double dr = std::sqrt(zr * zr + r2), dv = std::sqrt(zv * zv + r2);
  const double v = alphaPrime * 0.25 *
                   (zr * (sigmaTr * dr + 1) * std::exp(-sigmaTr * dr) / (dr * dr * dr) +
                    zv * (sigmaTr * dv + 1) * std::exp(-sigmaTr * dv) / (dv * dv * dv));
  return std::max(0.0, v);
}

// The sums of E P and of P (the normaliser) over every sample at p.
struct DipoleSums {
  double irradiance[3] = {0, 0, 0};
  double normaliser[3] = {0, 0, 0};
};

inline DipoleSums dipoleSum(const std::vector<IrradianceMapSample>& samples, const Vector& p, const SSS2Dipole& d) {
  DipoleSums out;
  for (const IrradianceMapSample& s : samples) {
    const double o[3] = {double(p.x) - s.position[0], double(p.y) - s.position[1], double(p.z) - s.position[2]};
    const double r2 = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
    const Color e = unpackSharedExponent(s.rgbe);
    const double t[3] = {dipoleTerm(d.alphaPrime.r, d.sigmaTr.r, d.zr.r, d.zv.r, r2),
                         dipoleTerm(d.alphaPrime.g, d.sigmaTr.g, d.zr.g, d.zv.g, r2),
                         dipoleTerm(d.alphaPrime.b, d.sigmaTr.b, d.zr.b, d.zv.b, r2)};
    const float ec[3] = {e.r, e.g, e.b};
    for (int k = 0; k < 3; k++) {
      out.irradiance[k] += ec[k] * t[k];
      out.normaliser[k] += t[k];
    }
  }
  return out;
}

// A point on the unit sphere from a small linear congruential stream.
struct SphereStream {
  uint32_t state;
  explicit SphereStream(uint32_t seed) : state(seed) {}
  float next() { return float((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f; }
  Vector point() {
    const float z = 2 * next() - 1, phi = 2 * std::numbers::pi_v<float> * next();
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return Vector(r * std::cos(phi), r * std::sin(phi), z);
  }
};

// n samples on a sphere of `radius` about the origin, irradiance
// 0.25 + max(0, z) of the unit point in every channel.
inline std::vector<IrradianceMapSample> sphereSamples(int n, float radius, uint32_t seed = 7) {
  std::vector<IrradianceMapSample> out(size_t(n > 0 ? n : 0));
  SphereStream stream(seed);
  for (IrradianceMapSample& s : out) {
    const Vector p = stream.point();
    s.position[0] = p.x * radius, s.position[1] = p.y * radius, s.position[2] = p.z * radius;
    packSharedExponent(Color(0.25f + std::max(0.0f, p.z)), s.rgbe);
  }
  return out;
}

}  // namespace TUtils::Testing
