// Statistical checks of the glossy lobes: sampled directions follow the
// density the BSDF reports (chi-square over the sphere), Blinn and Ward
// evaluation is reciprocal, and no lobe reflects more light than it receives.
#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/brdflib/PhongBSDF.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace TUtils {
namespace {

constexpr int sampleCount = 1000000;
constexpr double significance = 1e-4;

Vector viewAt(float degrees) {
  const float t = degrees * float(M_PI) / 180;
  return Vector(std::sin(t) * 0.8f, std::sin(t) * 0.6f, -std::cos(t));
}

Vector mirror(const Vector& D) { return D - Vector(0, 0, 2 * D.z); }

template <class T>
void fillGlossy(T& b, ShadingTestContext& rc, float param, float anisotropy, float rotation) {
  b.normal = b.gnormal = Vector(0, 0, 1);
  b.filterColor = Color(1.0f);
  b.transmissionColor = Color(0.0f);
  b.hilightParam = b.samplingParam = param;
  b.subdivs = 8;
  b.traceOn = 1;
  b.maxDepth = 5;
  Vector u, v, w;
  computeAnisotropyFrame(rc, b.normal, anisotropy, rotation, nullptr, Vector(1, 0, 0), u, v, w);
  b.setLobeFrame(u, v, w);
}

struct LobeCase {
  const char* name;
  float param;  // exponent (Blinn) or c (Ward)
  float viewDegrees;
  float anisotropy;
  float rotation;
};

void expectPasses(const ChiSquare::Result& r, const char* name) {
  EXPECT_NEAR(r.expectedMass, 1.0, 2e-3) << name << ": " << r.details;
  EXPECT_GT(r.pValue, significance) << name << ": " << r.details;
}

// Blinn: samples from sampleDirection against lobeProbability, which must
// also agree with the probability sampleDirection reports for each sample.
// The cases keep half vectors facing away from the viewer (whose
// reflections land below the surface and are never traced) negligible.
TEST(GlossyChiSquare, BlinnSamplesFollowLobeProbability) {
  const LobeCase cases[] = {
      {"n=1 head-on", 1, 0, 0, 0},           {"n=10 head-on", 10, 0, 0, 0},
      {"n=80 at 60 degrees", 80, 60, 0, 0},  {"n=30 anisotropic 0.5 at 40", 30, 40, 0.5f, 0.3f},
      {"n=20 anisotropic -0.6 head-on", 20, 0, -0.6f, 0},
  };
  for (const LobeCase& c : cases) {
    ShadingTestContext rc;
    BlinnBSDF b;
    fillGlossy(b, rc, c.param, c.anisotropy, c.rotation);
    const Vector D = viewAt(c.viewDegrees);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    ChiSquare::SphereHistogram hist;
    int mismatches = 0;
    for (int i = 0; i < sampleCount; i++) {
      float prob = 0, weight = 1;
      const Vector R = b.sampleDirection(uni(rng), uni(rng), D, prob, weight);
      hist.add(R);
      if (i < 2000) {
        const float p = b.lobeProbability(R, D);
        if (std::fabs(p - prob) > 1e-3f * std::fmax(1.0f, prob)) mismatches++;
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
    expectPasses(hist.test([&](const Vector& d) { return b.lobeProbability(d, D) / (2 * M_PI); }), c.name);
  }
}

// Ward: the sampler is checked against the exact density of the directions
// it draws (tan^2 of the half vector's lobe angle exponential with mean c,
// carried through the frame's stretch and the reflection), and what it
// reports for each draw against 2 pi times that density (the Ward model's
// own value, with max(-D.w, R.w) for the half vector's cos^3 and the
// foreshortening, would bias the weight of every traced sample).
TEST(GlossyChiSquare, WardSamplesFollowTheWardDistribution) {
  const LobeCase cases[] = {
      {"c=0.3 head-on", 0.3f, 0, 0, 0},
      {"c=0.05 at 45 degrees", 0.05f, 45, 0, 0},
      {"c=0.02 anisotropic 0.5 at 30", 0.02f, 30, 0.5f, 0.5f},
  };
  for (const LobeCase& c : cases) {
    ShadingTestContext rc;
    WardBSDF b;
    fillGlossy(b, rc, c.param, c.anisotropy, c.rotation);
    const Vector D = viewAt(c.viewDegrees);
    const Matrix M(b.frameU, b.frameV, b.frameW);
    Matrix inv;
    ASSERT_TRUE(M.tryInverse(inv));
    const double det = std::fabs(M.determinant());
    auto density = [&](const Vector& R) -> double {
      const Vector H = R - D;
      if (H.lengthSqr() < 1e-12f) return 0;
      const Vector h = normalize(H);
      const Vector s = normalize(inv * h);
      if (s.z <= 0) return 0;
      const double cz = s.z, tan2 = 1 / (cz * cz) - 1;
      const double ps = std::exp(-tan2 / c.param) / (M_PI * c.param * cz * cz * cz);
      const double ms = (M * s).length();
      const double ph = ps * ms * ms * ms / det;
      return ph / (4 * std::fabs(dotd(h, D)));
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    ChiSquare::SphereHistogram hist;
    int mismatches = 0;
    for (int i = 0; i < sampleCount; i++) {
      float prob = 0, weight = 1;
      const Vector R = b.sampleDirection(uni(rng), uni(rng), D, prob, weight);
      hist.add(R);
      const double exact = 2 * M_PI * density(R);
      if (i < 2000 && exact > 0 && std::fabs(prob - exact) > 1e-2 * exact) mismatches++;
    }
    EXPECT_EQ(mismatches, 0) << c.name << ": reported probabilities against the density of the draws";
    expectPasses(hist.test(density), c.name);
  }
}

// Phong through setupContext: directions about the mirror axis with
// density (n + 1) cos^n, where a direction below the surface is turned half
// a turn about the axis (so a direction above also receives its twin's
// share). Each sample's reported probability is (n + 1) cos^n of its angle.
TEST(GlossyChiSquare, PhongSetupContextFollowsItsLobe) {
  struct PhongCase {
    const char* name;
    float exponent;
    float viewDegrees;
  } cases[] = {{"n=10 at 45 degrees", 10, 45}, {"n=80 head-on", 80, 0}, {"n=3 at 75 degrees (folded)", 3, 75}};
  for (const PhongCase& c : cases) {
    ShadingTestContext rc;
    const Vector D = viewAt(c.viewDegrees);
    rc.lookAlong(D);
    PhongBSDF p;
    p.normal = p.gnormal = Vector(0, 0, 1);
    p.filterColor = Color(1.0f);
    p.hilightExponent = p.samplingExponent = c.exponent;
    p.subdivs = 8;
    p.traceMode = 1;
    p.reflectDir = mirror(D);
    int sid = 0;
    TeskContext* child = p.getNewContext(rc, sid, 0);
    ASSERT_NE(child, nullptr);
    const Vector A = p.reflectDir;
    const float n = c.exponent;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    ChiSquare::SphereHistogram hist;
    int mismatches = 0;
    for (int i = 0; i < sampleCount; i++) {
      ASSERT_EQ(p.setupContext(rc, *child, uni(rng), 0), 1.0f);
      const Vector d = child->rayDir;
      hist.add(d);
      const float expected = (n + 1) * std::pow(std::fmax(0.0f, dotf(A, d)), n);
      if (std::fabs(child->sampleProbability - expected) > 1e-3f * std::fmax(1.0f, expected)) mismatches++;
    }
    EXPECT_EQ(mismatches, 0) << c.name;
    auto density = [&](const Vector& d) -> double {
      if (d.z < 0) return 0;
      const double ca = dotd(A, d);
      if (ca <= 0) return 0;
      const Vector twin = A * (2 * dotf(d, A)) - d;
      const double share = twin.z < 0 ? 2 : 1;
      return share * (n + 1) * std::pow(ca, n) / (2 * M_PI);
    };
    expectPasses(hist.test(density), c.name);
  }
}

// Swapping the light and the reversed view direction leaves Blinn's and
// Ward's lobe values unchanged (the light threshold, which looks at the
// light only, is off).
TEST(GlossyChiSquare, BlinnAndWardEvaluationIsReciprocal) {
  ShadingTestContext rc;
  BlinnBSDF blinn;
  fillGlossy(blinn, rc, 12, 0.4f, 0.2f);
  WardBSDF ward;
  fillGlossy(ward, rc, 0.1f, -0.3f, 0.7f);
  GlossyBSDF* lobes[] = {&blinn, &ward};
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
  for (GlossyBSDF* b : lobes) {
    int checked = 0;
    for (int i = 0; i < 2000; i++) {
      const Vector L = normalize(Vector(uni(rng), uni(rng), std::fabs(uni(rng)) + 0.05f));
      const Vector V = normalize(Vector(uni(rng), uni(rng), std::fabs(uni(rng)) + 0.05f));
      const float a = b->evalLobe(L, -V), c = b->evalLobe(V, -L);
      EXPECT_NEAR(a, c, 1e-4f * std::fmax(1.0f, a)) << "L " << L.x << " " << L.y << " " << L.z;
      if (a > 0) checked++;
    }
    EXPECT_GT(checked, 500);
  }
}

// The directional albedo: the sum of eval over all light directions above
// the surface with the lighting convention of the core (a light sample's
// colour is its radiance over pi times its density, so a white Lambert
// surface sums to 1) and no power heuristic (light probability unlimited).
TEST(GlossyChiSquare, GlossyLobesReflectNoMoreThanTheyReceive) {
  struct AlbedoCase {
    const char* lobe;
    float param;
    float viewDegrees;
  } cases[] = {{"blinn", 1, 0},    {"blinn", 10, 60},  {"blinn", 100, 85}, {"blinn", 3, 85},
               {"ward", 0.5f, 0},  {"ward", 0.1f, 60}, {"ward", 0.3f, 85}, {"ward", 0.02f, 80},
               {"phong", 1, 0},    {"phong", 10, 60},  {"phong", 100, 85}};
  for (const AlbedoCase& c : cases) {
    ShadingTestContext rc;
    const Vector D = viewAt(c.viewDegrees);
    rc.lookAlong(D);
    BlinnBSDF blinn;
    WardBSDF ward;
    PhongBSDF phong;
    BRDFSampler* brdf = nullptr;
    if (c.lobe[0] == 'b') {
      fillGlossy(blinn, rc, c.param, 0, 0);
      brdf = &blinn;
    } else if (c.lobe[0] == 'w') {
      fillGlossy(ward, rc, c.param, 0, 0);
      brdf = &ward;
    } else {
      phong.normal = phong.gnormal = Vector(0, 0, 1);
      phong.filterColor = Color(1.0f);
      phong.hilightExponent = c.param;
      phong.reflectDir = mirror(D);
      brdf = &phong;
    }
    const double albedo = ChiSquare::integrateSphere(
        [&](const Vector& L) -> double {
          if (L.z <= 0) return 0;
          Color light(float(1 / M_PI)), orig = light;
          return brdf->eval(rc, L, light, orig, 1e18f, evalFlagSpecular).r;
        },
        128, 64);
    EXPECT_LE(albedo, 1.005) << c.lobe << " " << c.param << " at " << c.viewDegrees;
    EXPECT_GT(albedo, 0.05) << c.lobe << " " << c.param << " at " << c.viewDegrees;
  }
}

}  // namespace
}  // namespace TUtils
