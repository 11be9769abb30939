// The sampled directions of each plug-in's lobe, taken from the BSDF the
// loaded plug-in fills, against the density they must follow (chi-square
// over the sphere), at glossiness 0.5, 0.8 and 0.95 with anisotropy 0 and
// 0.5 (the normal tilted off the fixed anisotropy axis). Blinn's lobe is
// its density; Ward and Cook-Torrance draw Beckmann half vectors, so their
// draws are checked against that density written out here, and each draw's
// reported probability against 2 pi times it (an estimator that divides by
// another value, such as the Ward model's max(-D.w, R.w) in place of the
// half vector's cos^3 and foreshortening, is biased) and against
// lobeProbability of the direction.
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/materials/brdfglossy/tests/LoadedGlossy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;
using namespace TUtils::GlossyTest;

namespace {

// Enough to show a wrong lobe, cheap under the sanitizers.
constexpr int sampleCount = 120000;
constexpr double significance = 1e-4;

// The density per steradian of R = reflect(D, h) when the lobe-frame half
// vector's tan^2 is exponential with mean c, carried through the frame.
double beckmannReflectionDensity(const GlossyBSDF& b, const Vector& D, const Vector& R, double c) {
  const Matrix M(b.frameU, b.frameV, b.frameW);
  Matrix inv;
  if (!M.tryInverse(inv)) return 0;
  const Vector H = R - D;
  if (H.lengthSqr() < 1e-12f) return 0;
  const Vector h = normalize(H);
  const Vector s = normalize(inv * h);
  if (s.z <= 0) return 0;
  const double cz = s.z, tan2 = 1 / (cz * cz) - 1;
  const double ps = std::exp(-tan2 / c) / (M_PI * c * cz * cz * cz);
  const double ms = (M * s).length();
  return ps * ms * ms * ms / std::fabs(M.determinant()) / (4 * std::fabs(dotd(h, D)));
}

TEST(GlossyChiSquareTest, SampledDirectionsFollowTheirDensity) {
  const Vector normal = normalize(Vector(0.35f, 0, 1));
  const Vector D = normalize(Vector(-0.3f, 0.2f, -1));
  for (const char* type : {"BRDFBlinn", "BRDFWard", "BRDFCookTorrance"})
    for (float g : {0.5f, 0.8f, 0.95f})
      for (float a : {0.0f, 0.5f}) {
        SCOPED_TRACE(std::string(type) + " glossiness " + std::to_string(g) + " anisotropy " + std::to_string(a));
        LoadedGlossy m(type);
        ASSERT_TRUE(m.ok());
        m.set("reflectionGlossiness", g);
        m.set("hilightGlossiness", g);
        m.set("anisotropy", a);
        m.frame();
        ShadingTestContext rc;
        rc.rayresult.normal = rc.rayresult.gnormal = normal;
        rc.lookAlong(D);
        GlossyBSDF* b = m.take(rc);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->noReflection, 0);
        const bool blinn = std::string(type) == "BRDFBlinn";
        std::mt19937_64 rng(17);
        std::uniform_real_distribution<float> uni(0.0f, 1.0f);
        ChiSquare::SphereHistogram hist;
        int mismatches = 0, densityMismatches = 0;
        for (int i = 0; i < sampleCount; i++) {
          float prob = 0, weight = 1;
          const Vector R = b->sampleDirection(uni(rng), uni(rng), D, prob, weight);
          hist.add(R);
          if (i < 2000) {
            // Blinn's exponent at glossiness 0.95 is about 36000: a float
            // cosine's last bit moves cos^n by a few parts in a thousand.
            const float p = b->lobeProbability(R, D);
            if (std::fabs(p - prob) > 1e-2f * std::fmax(1.0f, prob)) mismatches++;
            if (!blinn) {
              const double exact = 2 * M_PI * beckmannReflectionDensity(*b, D, R, b->samplingParam);
              if (exact > 0 && std::fabs(prob - exact) > 1e-2 * exact) densityMismatches++;
            }
          }
        }
        EXPECT_EQ(mismatches, 0) << "reported probabilities against lobeProbability";
        EXPECT_EQ(densityMismatches, 0) << "reported probabilities against the density of the draws";
        const double c = b->samplingParam;
        const ChiSquare::Result r = hist.test([&](const Vector& d) {
          return blinn ? b->lobeProbability(d, D) / (2 * M_PI) : beckmannReflectionDensity(*b, D, d, c);
        });
        EXPECT_NEAR(r.expectedMass, 1.0, 5e-3) << r.details;
        EXPECT_GT(r.pValue, significance) << r.details;
        m.giveBack(rc, b);
      }
}

}  // namespace
