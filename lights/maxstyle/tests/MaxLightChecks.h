// Checks of the host-style lights that need only their plug-in interfaces,
// run twice: on the classes linked into the test (MaxLightRig) and on the
// loaded tesk_TexMax (LoadedLight). `Lights` makes the holders:
// Lights::spot(), direct(), omni() each give a unique_ptr to a holder with
// set, at, begin, renderer, plugin and light. Expected values come from the
// parameters alone; a `probe` sees the holder and them where the caller can
// also compare the light's own members.
//
//   photons: the rectangular cone's directions uniform in solid angle
//     (chi-square against the gnomonic density), the parallel beams' origins
//     uniform on the disc and the rectangle, photon times under the tent
//     law, the spot's photons inside the beam;
//   real-time records of the omni (12 and 18 floats), spot (25, also when
//     disabled) and direct light (12); a disabled omni gives none;
//   EXT_ACCEL_LIGHT only for a circular spot; the omni's EXT_UVWGEN part.
#pragma once
#include "lights/framework/LightCulling.h"
#include "lights/framework/TeskLight.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace TUtils::MaxLightChecks {

constexpr double pi = std::numbers::pi;

// Passes when the counts fit the expected shares (which sum to 1).
inline void expectFits(const std::vector<double>& counts, const std::vector<double>& shares, int n) {
  double chi2 = 0;
  for (size_t i = 0; i < counts.size(); i++) {
    const double e = shares[i] * n;
    chi2 += (counts[i] - e) * (counts[i] - e) / e;
  }
  EXPECT_GT(ChiSquare::gammaQ(0.5 * double(counts.size() - 1), 0.5 * chi2), 1e-3) << "chi2 " << chi2;
}

// The float block of a real-time record.
inline std::vector<float> words(RTLightData* r) {
  std::vector<float> w(size_t(r->size) / sizeof(float));
  std::memcpy(w.data(), r->data, w.size() * sizeof(float));
  return w;
}

// The section of a rectangular cone of full angle `fallsize` at unit depth:
// half extents X, Y (X / Y = aspect, X Y = tan(fallsize / 2)^2) and the
// solid angle of that pyramid.
struct RectangularSection {
  double X, Y, omega;
  RectangularSection(double fallsize, double aspect) {
    const double T = std::tan(fallsize / 2);
    X = T * std::sqrt(aspect);
    Y = X / aspect;
    omega = 4 * std::asin(X * Y / std::sqrt((1 + X * X) * (1 + Y * Y)));
  }
};

struct NoProbe {
  template <class H, class... A>
  void operator()(H&, A&&...) const {}
};

inline void setFloat(auto& L, const char* name, float v) { L->set(name, TeskParamValue::ofFloat(v)); }
inline void setInt(auto& L, const char* name, int v) { L->set(name, TeskParamValue::ofInt(v)); }

// probe(holder, section) after the set-up.
template <class Lights, class Probe = NoProbe>
void rectangularConeIsUniformInSolidAngle(Probe probe = {}) {
  struct Case {
    const char* label;
    float fallsize, aspect;
  };
  const Case cases[] = {{"square", 1.0f, 1}, {"aspect 3, wide", 2.0f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto L = Lights::spot();
    ASSERT_TRUE(L->ok());
    L->at(Vector(0, 0, 0));
    setFloat(L, "fallsize", c.fallsize);
    setFloat(L, "hotspot", c.fallsize);
    setInt(L, "shape_type", 1);
    setFloat(L, "rect_aspect", c.aspect);
    L->begin();
    const RectangularSection section(c.fallsize, c.aspect);
    probe(*L, section);
    const double X = section.X, Y = section.Y, omega = section.omega;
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
      L->light->emitPhoton(pc, 0, 1);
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

template <class Lights>
void parallelOriginsAreUniformOverTheSection() {
  struct Case {
    const char* label;
    int shape;
  };
  const Case cases[] = {{"disc", 0}, {"rectangle", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto L = Lights::direct();
    ASSERT_TRUE(L->ok());
    L->at(Vector(0, 0, 5));
    setFloat(L, "fallsize", 2);
    setInt(L, "shape_type", c.shape);
    setFloat(L, "rect_aspect", 2);
    L->begin();
    constexpr int bins = 8, n = 40000;
    std::vector<double> counts(bins * bins, 0), shares(bins * bins, 1.0 / (bins * bins));
    for (int k = 0; k < n; k++) {
      TeskPhotonContext pc(uint64_t(k) + 3);
      pc.rayFlags = rayFlagPhotonDensities;
      L->light->emitPhoton(pc, 0, 1);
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

template <class Lights>
void photonTimesFollowTheShutterEfficiency() {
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
    auto L = Lights::spot();
    ASSERT_TRUE(L->ok());
    L->renderer.getSequenceData().motionBlur.on = c.blur;
    L->renderer.getSequenceData().shutterEfficiency.shutterEfficiency = c.efficiency;
    L->begin();
    constexpr int bins = 20, n = 40000;
    std::vector<double> counts(bins, 0), shares(bins, 0);
    for (int k = 0; k < n; k++) {
      TeskPhotonContext pc(uint64_t(k) + 7);
      L->light->emitPhoton(pc, 0, 1);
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

// probe(holder, cosFall, section) after the set-up.
template <class Lights, class Probe = NoProbe>
void spotPhotonsStayInsideTheBeam(Probe probe = {}) {
  struct Case {
    const char* label;
    int shape;
  };
  const Case cases[] = {{"circle", 0}, {"rectangle", 1}};
  constexpr float fallsize = 0.9f, aspect = 2;
  const double cosFall = std::cos(fallsize / 2);
  const RectangularSection section(fallsize, aspect);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto S = Lights::spot();
    ASSERT_TRUE(S->ok());
    S->at(Vector(0, 0, 0));
    setFloat(S, "fallsize", fallsize);
    setFloat(S, "hotspot", 0.4f);
    setInt(S, "shape_type", c.shape);
    setFloat(S, "rect_aspect", aspect);
    S->begin();
    probe(*S, cosFall, section);
    for (int k = 0; k < 2000; k++) {
      TeskPhotonContext pc(uint64_t(k) + 5);
      pc.rayFlags = rayFlagPhotonDensities;
      S->light->emitPhoton(pc, 0, 1);
      const Vector d = pc.rayDir;
      ASSERT_NEAR(d.length(), 1, 1e-4);
      if (c.shape == 0) {
        EXPECT_GE(-d.z, cosFall - 1e-5);
        EXPECT_NEAR(pc.emissionDensity, 1 / (1 - cosFall), 1e-3);
      } else {
        EXPECT_LE(std::fabs(d.x / d.z), section.X * (1 + 1e-4));
        EXPECT_LE(std::fabs(d.y / d.z), section.Y * (1 + 1e-4));
        EXPECT_NEAR(pc.emissionDensity, 1 / section.omega, 1e-3);
      }
    }
  }
}

template <class Lights>
void omniRecords() {
  struct Case {
    const char* label;
    int nsamples;
    int floats;
  };
  const Case cases[] = {{"one motion sample", 1, 12}, {"three motion samples", 3, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto L = Lights::omni();
    ASSERT_TRUE(L->ok());
    L->renderer.getSequenceData().motionBlur.on = c.nsamples > 1;
    setInt(L, "nsamples", c.nsamples);
    L->at(Vector(1, 2, 3));
    setFloat(L, "shadowBias", 0.25f);
    L->begin();
    auto* rt = static_cast<RTLightInterface*>(L->plugin->getInterface(EXT_RTLIGHT));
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
  auto off = Lights::omni();
  ASSERT_TRUE(off->ok());
  setInt(off, "enabled", 0);
  off->begin();
  auto* rt = static_cast<RTLightInterface*>(off->plugin->getInterface(EXT_RTLIGHT));
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->getRTLightData(), nullptr) << "a disabled omni describes nothing";
  EXPECT_EQ(off->plugin->getInterface(EXT_ACCEL_LIGHT), nullptr);
}

template <class Lights>
void spotAndDirectRecordsAndCulling() {
  auto S = Lights::spot();
  ASSERT_TRUE(S->ok());
  S->at(Vector(1, 2, 3));
  setFloat(S, "fallsize", 1);
  setFloat(S, "hotspot", 0.5f);
  setInt(S, "enabled", 0);
  S->begin();
  auto* rt = static_cast<RTLightInterface*>(S->plugin->getInterface(EXT_RTLIGHT));
  ASSERT_NE(rt, nullptr);
  RTLightData* r = rt->getRTLightData();
  ASSERT_NE(r, nullptr) << "a disabled spot still describes itself";
  EXPECT_EQ(r->kind, 3);
  EXPECT_EQ(r->size, 25 * 4);
  std::vector<float> w = words(r);
  int kind;
  std::memcpy(&kind, w.data(), 4);
  EXPECT_EQ(kind, 3);
  EXPECT_NEAR(w[6], std::cos(0.5), 1e-6);
  EXPECT_NEAR(w[7], std::cos(0.25), 1e-6);
  EXPECT_EQ(w[10], 13.0f);
  EXPECT_EQ(w[22], 1.0f);
  EXPECT_EQ(w[23], 2.0f);
  EXPECT_EQ(w[24], 3.0f);
  rt->freeRTLightData(r);
  auto* cull = static_cast<AcceleratedSpotLightInterface*>(S->plugin->getInterface(EXT_ACCEL_LIGHT));
  ASSERT_NE(cull, nullptr) << "a circular spot answers the culling interface";
  Vector apex, axis;
  float angle = 0;
  cull->getCone(apex, axis, angle);
  EXPECT_NEAR(angle, 1, 1e-6) << "the full fall-off angle";
  EXPECT_NEAR(axis.z, -1, 1e-6);

  auto R = Lights::spot();
  ASSERT_TRUE(R->ok());
  setInt(R, "shape_type", 1);
  R->begin();
  EXPECT_EQ(R->plugin->getInterface(EXT_ACCEL_LIGHT), nullptr) << "a rectangular spot does not";

  auto D = Lights::direct();
  ASSERT_TRUE(D->ok());
  D->begin();
  auto* drt = static_cast<RTLightInterface*>(D->plugin->getInterface(EXT_RTLIGHT));
  ASSERT_NE(drt, nullptr);
  r = drt->getRTLightData();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, 1);
  EXPECT_EQ(r->size, 12 * 4);
  w = words(r);
  EXPECT_NEAR(w[11], 1, 1e-6) << "the beam axis back towards the light";
  drt->freeRTLightData(r);
  EXPECT_EQ(D->plugin->getInterface(EXT_ACCEL_LIGHT), nullptr);
}

template <class Lights>
void omniAnswersItsUVWGeneratorAndProjectsThroughTheLightFrame() {
  // A light turned a quarter about z at (0, 0, 5): the world point straight
  // below it lies on the local -z face, at its centre.
  Matrix m;
  m.f[0] = Vector(0, 1, 0);
  m.f[1] = Vector(-1, 0, 0);
  m.f[2] = Vector(0, 0, 1);
  auto L = Lights::omni();
  ASSERT_TRUE(L->ok());
  L->set("transform", TeskParamValue::ofTransform(Transform(m, Vector(0, 0, 5))));
  L->begin();
  auto* gen = static_cast<UVWGenInterface*>(L->plugin->getInterface(EXT_UVWGEN));
  ASSERT_NE(gen, nullptr);
  EXPECT_STREQ(gen->getName(), "EXT_UVWGEN");
  LightTestContext rc;
  rc.renderer = &L->renderer;
  rc.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
  bool valid = false;
  Vector uvw = gen->getUVW(rc, &valid);
  EXPECT_TRUE(valid);
  EXPECT_NEAR(uvw.x, 0.5, 1e-6);
  EXPECT_NEAR(uvw.y, 0.5, 1e-6);
  // World +y is local +x: on the -z face u grows with local x.
  rc.at(TracePoint(0, 2.5, 0), Vector(0, 0, 1));
  uvw = gen->getUVW(rc, &valid);
  EXPECT_NEAR(uvw.x, 0.75, 1e-6);
  EXPECT_NEAR(uvw.y, 0.5, 1e-6);
  const Transform t = gen->getUVWTransform(rc, &valid);
  EXPECT_NEAR(t.offs.x, 0.75, 1e-6);
  // du/d(world y) = du/d(local x) = 0.5 / |m| = 0.1.
  EXPECT_NEAR(t.m.f[1].x, 0.1, 1e-6);
  EXPECT_NEAR(t.m.f[0].x, 0, 1e-6);
  const Vector fp = gen->getUVWFootprint(rc, &valid);
  EXPECT_EQ(fp.length(), 0);
}

}  // namespace TUtils::MaxLightChecks
