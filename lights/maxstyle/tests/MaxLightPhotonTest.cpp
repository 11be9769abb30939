// Photons and real-time records of the host-style lights: the rectangular
// cone's directions uniform in solid angle (chi-square against the gnomonic
// density, its solid angle against the closed form of a rectangular
// pyramid), the parallel beams' origins uniform on the disc and the
// rectangle, photon times under the tent law, the omni's records.
#include "lights/maxstyle/OmniLightMax.h"
#include "lights/maxstyle/SpotLightMax.h"
#include "lights/maxstyle/tests/MaxLightRig.h"
#include "platform/core/TeskPhotonContext.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace {

constexpr double pi = std::numbers::pi;

// Passes when the counts fit the expected shares (which sum to 1).
void expectFits(const std::vector<double>& counts, const std::vector<double>& shares, int n) {
  double chi2 = 0;
  for (size_t i = 0; i < counts.size(); i++) {
    const double e = shares[i] * n;
    chi2 += (counts[i] - e) * (counts[i] - e) / e;
  }
  EXPECT_GT(ChiSquare::gammaQ(0.5 * double(counts.size() - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2;
}

TEST(MaxLightPhotons, RectangularConeIsUniformInSolidAngle) {
  struct Case {
    const char* label;
    float fallsize, aspect;
  };
  const Case cases[] = {{"square", 1.0f, 1}, {"aspect 3, wide", 2.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MaxLightRig<SpotLightMax> L(2009032102, "LightSpotMax");
    L.at(Vector(0, 0, 0));
    L.setFloat("fallsize", c.fallsize);
    L.setFloat("hotspot", c.fallsize);
    L.setInt("shape_type", 1);
    L.setFloat("rect_aspect", c.aspect);
    L.begin();
    const double X = L.light->X, Y = L.light->Y;
    // The solid angle of a rectangular pyramid of half extents X, Y at unit depth.
    const double omega = 4 * std::asin(X * Y / std::sqrt((1 + X * X) * (1 + Y * Y)));
    EXPECT_NEAR(L.light->omega, omega, 1e-5 * omega);
    // Bins over the section at unit depth; a direction's density there is (1 + a^2 + b^2)^-3/2 / omega.
    constexpr int bins = 10, sub = 16, n = 60000;
    std::vector<double> counts(bins * bins, 0), shares(bins * bins, 0);
    int rounded = 0;
    for (int i = 0; i < bins; i++)
      for (int j = 0; j < bins; j++) {
        double s = 0;
        for (int p = 0; p < sub; p++)
          for (int q = 0; q < sub; q++) {
            const double a = -X + 2 * X * (i + (p + 0.5) / sub) / bins, b = -Y + 2 * Y * (j + (q + 0.5) / sub) / bins;
            s += std::pow(1 + a * a + b * b, -1.5);
          }
        shares[i * bins + j] = s * (2 * X / bins / sub) * (2 * Y / bins / sub) / omega;
      }
    for (int k = 0; k < n; k++) {
      TeskPhotonContext pc(uint64_t(k) + 11);
      pc.rayFlags = rayFlagPhotonDensities;
      L.light->emitPhoton(pc, 0, 1);
      const Vector d = pc.rayDir;
      ASSERT_LT(d.z, 0);
      const double a = d.x / -d.z, b = d.y / -d.z;
      const int i = std::clamp(int((a + X) / (2 * X) * bins), 0, bins - 1);
      const int j = std::clamp(int((b + Y) / (2 * Y) * bins), 0, bins - 1);
      counts[i * bins + j]++;
      // Hotspot = fallsize: no edge, every photon carries Omega / 2 pi (but
      // for the few that rounding puts a hair outside the section).
      if (pc.power.r == 0) rounded++;
      else EXPECT_NEAR(pc.power.r, omega / (2 * pi), 1e-4);
    }
    EXPECT_LT(rounded, n / 1000);
    expectFits(counts, shares, n);
  }
}

TEST(MaxLightPhotons, ParallelOriginsAreUniformOverTheSection) {
  struct Case {
    const char* label;
    int shape;
  };
  const Case cases[] = {{"disc", 0}, {"rectangle", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MaxLightRig<DirectLightMax> L(2009032103, "LightDirectMax");
    L.at(Vector(0, 0, 5));
    L.setFloat("fallsize", 2);
    L.setInt("shape_type", c.shape);
    L.setFloat("rect_aspect", 2);
    L.begin();
    constexpr int bins = 8, n = 40000;
    std::vector<double> counts(bins * bins, 0), shares(bins * bins, 1.0 / (bins * bins));
    for (int k = 0; k < n; k++) {
      TeskPhotonContext pc(uint64_t(k) + 3);
      pc.rayFlags = rayFlagPhotonDensities;
      L.light->emitPhoton(pc, 0, 1);
      ASSERT_NEAR(pc.rayDir.z, -1, 1e-6);
      ASSERT_NEAR(pc.rayOrigin.z, 5, 1e-6);
      const double x = pc.rayOrigin.x, y = pc.rayOrigin.y;
      int i, j;
      if (c.shape == 0) {
        // Equal-area cells of the disc: r^2 / R^2 and the angle.
        const double r2 = (x * x + y * y) / 4, phi = std::atan2(y, x) + pi;
        ASSERT_LE(r2, 1 + 1e-6);
        i = std::min(bins - 1, int(r2 * bins));
        j = std::min(bins - 1, int(phi / (2 * pi) * bins));
        EXPECT_NEAR(pc.emissionDensity, 1 / (pi * 4), 1e-6);
      } else {
        ASSERT_LE(std::fabs(x), 2 + 1e-6);
        ASSERT_LE(std::fabs(y), 1 + 1e-6);
        i = std::min(bins - 1, int((x + 2) / 4 * bins));
        j = std::min(bins - 1, int((y + 1) / 2 * bins));
        EXPECT_NEAR(pc.emissionDensity, 1 / (2.0 * 1.0), 1e-6) << "1/(X Y), as the host's";
      }
      counts[i * bins + j]++;
    }
    expectFits(counts, shares, n);
  }
}

TEST(MaxLightPhotons, TimesFollowTheShutterEfficiency) {
  struct Case {
    const char* label;
    bool blur;
    float efficiency;
    double (*cdf)(double);
  };
  const Case cases[] = {
      {"uniform", true, 1.0f, [](double t) { return t; }},
      {"tent", true, 0.5f, [](double t) { return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }},
      {"no motion blur", false, 0.5f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MaxLightRig<SpotLightMax> L(2009032102, "LightSpotMax");
    L.renderer.getSequenceData().motionBlur.on = c.blur;
    L.renderer.getSequenceData().shutterEfficiency.shutterEfficiency = c.efficiency;
    L.begin();
    constexpr int bins = 20, n = 40000;
    std::vector<double> counts(bins, 0), shares(bins, 0);
    for (int k = 0; k < n; k++) {
      TeskPhotonContext pc(uint64_t(k) + 7);
      L.light->emitPhoton(pc, 0, 1);
      if (!c.cdf) {
        ASSERT_EQ(pc.rayTime, 0);
        continue;
      }
      counts[size_t(std::min(bins - 1, int(pc.rayTime * bins)))]++;
    }
    if (!c.cdf) continue;
    for (int b = 0; b < bins; b++) shares[b] = c.cdf(double(b + 1) / bins) - c.cdf(double(b) / bins);
    expectFits(counts, shares, n);
  }
}

std::vector<float> words(RTLightData* r) {
  std::vector<float> w(size_t(r->size) / sizeof(float));
  std::memcpy(w.data(), r->data, w.size() * sizeof(float));
  return w;
}

TEST(MaxLightRealTime, OmniRecords) {
  struct Case {
    const char* label;
    int nsamples;
    int floats;
  };
  const Case cases[] = {{"one motion sample", 1, 12}, {"three motion samples", 3, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MaxLightRig<OmniLightMax> L(2009032101, "LightOmniMax");
    L.renderer.getSequenceData().motionBlur.on = c.nsamples > 1;
    L.setInt("nsamples", c.nsamples);
    L.at(Vector(1, 2, 3));
    L.set("shadowBias", TeskParamValue::ofFloat(0.25));
    L.begin();
    auto* rt = static_cast<RTLightInterface*>(L.plugin->getInterface(EXT_RTLIGHT));
    ASSERT_NE(rt, nullptr);
    RTLightData* r = rt->getRTLightData();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->size, c.floats * 4);
    const std::vector<float> w = words(r);
    int kind;
    std::memcpy(&kind, w.data(), 4);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(w[5], 0.25f);
    EXPECT_EQ(w[6], float(c.nsamples));
    for (int k = 0; k < c.nsamples; k++) {
      EXPECT_EQ(w[9 + 3 * k], 1.0f);
      EXPECT_EQ(w[11 + 3 * k], 3.0f);
    }
    rt->freeRTLightData(r);
  }
  MaxLightRig<OmniLightMax> off(2009032101, "LightOmniMax");
  off.setInt("enabled", 0);
  off.begin();
  auto* rt = static_cast<RTLightInterface*>(off.plugin->getInterface(EXT_RTLIGHT));
  EXPECT_EQ(rt->getRTLightData(), nullptr) << "a disabled omni describes nothing";
  EXPECT_EQ(off.plugin->getInterface(EXT_ACCEL_LIGHT), nullptr);
}

}  // namespace
