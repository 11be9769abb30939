// The shape of the BSDF's multiple scattering against a brute-force random
// walk: light enters a flat, index-matched, semi-infinite slab at one point
// (normal incidence) and walks with exponential steps and isotropic
// scattering of the reduced coefficients (extinction sigma'_t, albedo
// alpha') until it leaves through the surface or is absorbed; the radial
// profile of where it leaves is the truth. The BSDF looks up a flat slab of
// pre-pass samples lit at that one point. From one to five mean free paths
// (1 / sigma'_t) the two shapes, each normalised over those rings, agree
// within 10% for alpha' from 0.95 to 0.999; lower albedos, where the
// diffusion approximation is known to drift, and the rings further out are
// printed only.
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/sss/FastSSS2BSDF.h"
#include "shading/sss/SSSLightMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace fastsss2profile {

// The rings, in mean free paths; those out to 5 are compared, the rest
// printed (at 5 to 6 the dipole falls about 10% below the walk's shape).
const std::vector<double> ringEdges = {1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4, 5, 6};
constexpr double comparedOutTo = 5;
// A ring needs this many walks leaving through it to be compared (3% noise).
constexpr int enoughWalks = 1000;

// A 64-bit linear congruential stream of doubles in (0, 1).
struct WalkRandom {
  uint64_t state;
  explicit WalkRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 7) {}
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (double(state >> 11) + 0.5) * 0x1p-53;
  }
};

// Where the walks of `photons` photons leave the slab z < 0 (unit
// extinction), counted per ring; the walks that leave elsewhere are not.
std::vector<int> walkProfile(double albedo, int photons, uint64_t seed) {
  std::vector<int> rings(ringEdges.size() - 1, 0);
  WalkRandom rnd(seed);
  for (int i = 0; i < photons; i++) {
    double x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = -1;
    for (int step = 0; step < 100000; step++) {
      const double s = -std::log(rnd.next());
      x += dx * s, y += dy * s, z += dz * s;
      if (z > 0) {
        // Back to where the step crossed the surface.
        const double back = z / dz;
        const double r = std::hypot(x - dx * back, y - dy * back);
        for (size_t k = 0; k + 1 < ringEdges.size(); k++)
          if (r >= ringEdges[k] && r < ringEdges[k + 1]) rings[k]++;
        break;
      }
      if (rnd.next() > albedo || z < -400) break;
      dz = 2 * rnd.next() - 1;
      const double phi = 2 * std::numbers::pi * rnd.next(), sxy = std::sqrt(std::max(0.0, 1 - dz * dz));
      dx = sxy * std::cos(phi), dy = sxy * std::sin(phi);
    }
  }
  return rings;
}

// A stored map of samples on the plane z = 0, spacing `h` out to `extent`
// on both axes, irradiance 1 at the origin and 0 elsewhere.
struct LitSample : IrradianceSampler {
  Color estimate(Color& result, TeskContext&, IrradianceSampleRecord& record) override {
    result = Color(0.0f);
    record = IrradianceSampleRecord();
    return result;
  }
  Color estimateSample(TeskContext& rc, IrradianceMapSample* record) override {
    const Color e(rc.rayresult.wpoint.lengthSqr() == 0 ? 1.0f : 0.0f);
    if (record) packSharedExponent(e, record->rgbe);
    return e;
  }
};

void slabSamples(DefaultIrradianceMap& map, float h, int n) {
  map.init(1, IrradianceMapParams(), 1);
  map.beginPrepass();
  TeskContext rc;
  LitSample lit;
  for (int j = -n; j <= n; j++)
    for (int i = -n; i <= n; i++) {
      rc.rayresult.wpoint = Vector(float(i) * h, float(j) * h, 0);
      rc.imageX = double((j + n) * (2 * n + 1) + (i + n));
      map.interpolate(rc, lit, 0, Color(1.0f));
    }
  map.finish(irradianceMapAllParts);
}

TEST(FastSSS2ProfileTest, MultipleScatteringFollowsARandomWalk) {
  struct Case {
    float albedo;
    bool compared;
  } cases[] = {{0.5f, false}, {0.8f, false}, {0.95f, true}, {0.99f, true}, {0.999f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.albedo);
    SSSLightMap map;
    map.params.ior = 1.0f;  // index-matched
    map.params.update(nullptr, "slab");
    // The target whose reduced albedo is alpha', the mean free path whose
    // reduced extinction is 1 (unit 1: the scene's units are centimetres).
    const float rd = map.params.reflectance(c.albedo, 0, false);
    const float transport = std::sqrt(3 * (1 - c.albedo));
    TeskContext rc;
    rc.rayFlags = rayFlagAllChannels;
    FastSSS2BSDF bsdf;
    bsdf.init(rc, &map, Color(rd), Color(1 / transport), 1.0f, 0, nullptr);
    const float a = bsdf.dipole.alphaPrime.r, st = bsdf.dipole.sigmaTPrime.r;
    ASSERT_NEAR(a, c.albedo, 2e-3f);
    // Samples every quarter of a mean free path, out to 20 of them.
    DefaultIrradianceMap samples;
    slabSamples(samples, 0.25f / st, 80);
    map.illumination.build(samples, 16);

    const std::vector<int> walked = walkProfile(a, 200000, 11);
    const size_t rings = walked.size();
    std::vector<double> looked(rings, 0), truth(rings, 0);
    for (size_t k = 0; k < rings; k++) {
      // The ring's mean of the look-up, over radii weighed by their length.
      constexpr int steps = 8;
      double sum = 0, weights = 0;
      for (int s = 0; s < steps; s++) {
        const double r = ringEdges[k] + (ringEdges[k + 1] - ringEdges[k]) * (s + 0.5) / steps;
        const Vector p(float(r * std::cos(0.3) / st), float(r * std::sin(0.3) / st), 0);
        rc.rayOrigin = TracePoint(p.x, p.y, 1);
        rc.rayDir = Vector(0, 0, -1);
        rc.rayresult.distance = 1;
        sum += bsdf.multipleScattering(rc).r * r;
        weights += r;
      }
      const double area = std::numbers::pi * (ringEdges[k + 1] * ringEdges[k + 1] - ringEdges[k] * ringEdges[k]);
      looked[k] = sum / weights;
      truth[k] = walked[k] / area;
    }
    // Each shape over the rings that are compared, normalised by its
    // integral there.
    double lookedAll = 0, truthAll = 0;
    for (size_t k = 0; k < rings; k++) {
      if (walked[k] < enoughWalks || ringEdges[k + 1] > comparedOutTo) continue;
      const double area = std::numbers::pi * (ringEdges[k + 1] * ringEdges[k + 1] - ringEdges[k] * ringEdges[k]);
      lookedAll += looked[k] * area;
      truthAll += truth[k] * area;
    }
    std::printf("alpha' %.3f: ring (mfp)  look-up / walk\n", a);
    for (size_t k = 0; k < rings; k++) {
      if (walked[k] < enoughWalks) continue;
      const double ratio = (looked[k] / lookedAll) / (truth[k] / truthAll);
      std::printf("  %.2f-%.2f  %.3f  (%d walks)\n", ringEdges[k], ringEdges[k + 1], ratio, walked[k]);
      if (c.compared && ringEdges[k + 1] <= comparedOutTo) EXPECT_NEAR(ratio, 1.0, 0.10) << "ring " << ringEdges[k];
    }
  }
}

}  // namespace fastsss2profile
