// The Cook-Torrance lobe on its own: the worked values at L = -V = N in the
// identity frame (lobe, probability, the sampled mirror at u1 = 0), the
// mirror below x = 1e-6 (glossiness 1) without a NaN over random direction
// pairs, and the light evaluation's weighing against its own sampling.
#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfglossy/CookTorranceBSDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;

namespace {

// A Cook-Torrance BSDF about +z with the identity frame, both lobes at glossiness g.
void fill(CookTorranceBSDF& b, float g) {
  b.normal = b.gnormal = Vector(0, 0, 1);
  b.filterColor = Color(1.0f);
  b.transmissionColor = Color(0.0f);
  b.hilightParam = b.samplingParam = b.glossinessToExponent(g);
  b.subdivs = 64;
  b.traceOn = 1;
  b.maxDepth = 5;
  b.setLobeFrame(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
}

TEST(CookTorranceBSDFTest, WorkedLobeAndProbabilityHeadOn) {
  CookTorranceBSDF b;
  fill(b, 0.8f);
  const float x = (1 - 0.8f) * (1 - 0.8f);
  EXPECT_FLOAT_EQ(b.hilightParam, x);
  const Vector V(0, 0, -1), L(0, 0, 1);
  const float expected = (1 - std::sqrt(x) + std::sqrt(x) * 0.33333334f) * 0.5f / x;
  EXPECT_NEAR(b.lobeValue(L, V, x), expected, 1e-4f * expected);
  EXPECT_NEAR(b.lobeValue(L, V, x), 10.8333f, 1e-3f);
  EXPECT_NEAR(b.probability(L, V, x), 1 / (2 * x), 1e-4f * 12.5f);
  EXPECT_NEAR(b.probability(L, V, x), 12.5f, 1e-3f);
}

TEST(CookTorranceBSDFTest, SamplingAtZeroIsTheMirrorAboutTheFrameAxis) {
  CookTorranceBSDF b;
  fill(b, 0.7f);
  const Vector V = normalize(Vector(0.3f, -0.2f, -1));
  float prob = 0, weight = 1;
  const Vector L = b.sampleDirection(0, 0.37f, V, prob, weight);
  EXPECT_NEAR(L.x, V.x, 1e-6f);
  EXPECT_NEAR(L.y, V.y, 1e-6f);
  EXPECT_NEAR(L.z, -V.z, 1e-6f);
  const float ms = std::max(-V.z, L.z) * b.samplingParam;
  EXPECT_NEAR(prob, 1 / (2 * ms), 1e-4f * prob);
  EXPECT_NEAR(weight, b.lobeValue(L, V, b.hilightParam) / prob, 1e-5f);
}

// Glossiness 1: x = 0 would divide by zero; the lobe is a mirror (-1, no
// highlight), the probability of a mirror 1e18, and nothing is a NaN.
TEST(CookTorranceBSDFTest, GlossinessOneIsAMirrorWithoutNaN) {
  CookTorranceBSDF b;
  fill(b, 1);
  EXPECT_LT(b.hilightParam, 0);
  EXPECT_EQ(b.probability(Vector(0, 0, 1), Vector(0, 0, -1), 0), 1e18f);
  EXPECT_EQ(b.lobeProbability(Vector(0, 0, 1), Vector(0, 0, -1)), 1e18f);
  ShadingTestContext rc;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> uni(-1, 1);
  int nonFinite = 0;
  for (int i = 0; i < 1000000; i++) {
    const Vector L = normalize(Vector(uni(rng), uni(rng), uni(rng)));
    const Vector V = normalize(Vector(uni(rng), uni(rng), uni(rng)));
    const float values[] = {b.lobeValue(L, V, 0), b.evalLobe(L, V), b.probability(L, V, 0), b.lobeProbability(L, V)};
    for (float v : values)
      if (!std::isfinite(v)) nonFinite++;
  }
  EXPECT_EQ(nonFinite, 0);
  rc.lookAlong(Vector(0, 0, -1));
  Color light(1.0f), orig(1.0f);
  const Color c = b.eval(rc, Vector(0, 0, 1), light, orig, 1, evalFlagSpecular);
  EXPECT_EQ(c.r, 0);
}

// The light sample's weight against the BSDF's own sampling:
// colour x light x lobe x pL^2 / (p^2 + pL^2) x 0.5; the light colours pass
// the transparency whenever the BSDF takes samples.
TEST(CookTorranceBSDFTest, LightEvaluationWeighsAgainstSampling) {
  CookTorranceBSDF b;
  fill(b, 0.8f);
  b.filterColor = Color(0.5f, 1, 1);
  b.transmissionColor = Color(0.25f);
  ShadingTestContext rc;
  rc.lookAlong(Vector(0, 0, -1));
  const float x = b.hilightParam, pL = 20;
  const float f = b.lobeValue(Vector(0, 0, 1), Vector(0, 0, -1), x), q = 1 / (2 * x);
  Color light(2.0f), orig(1.0f);
  const Color c = b.eval(rc, Vector(0, 0, 1), light, orig, pL, evalFlagSpecular);
  EXPECT_NEAR(c.r, 0.5f * 2 * f * pL * pL / (q * q + pL * pL) * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(light.r, 0.5f);
  EXPECT_FLOAT_EQ(orig.r, 0.25f);
  Color light2(2.0f), orig2(1.0f);
  EXPECT_EQ(b.eval(rc, Vector(0, 0, 1), light2, orig2, pL, 0).r, 0);  // no specular flag
  EXPECT_FLOAT_EQ(light2.r, 0.5f);
}

}  // namespace
