// The directions the Phong BSDF filled by the loaded plug-in samples
// (setupContext), against the density its reported probability gives:
// (n + 1) cos^n about the mirror direction, a direction below the surface
// turned half a turn about the axis (its twin above gets its share), at
// glossiness 0.3, 0.6 and 0.9 on a tilted view.
#include "shading/brdflib/PhongBSDF.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Enough to show a wrong lobe, cheap under the sanitizers.
constexpr int sampleCount = 100000;
constexpr double significance = 1e-4;

TEST(BRDFPhongChiSquareTest, SampledDirectionsFollowTheReportedProbability) {
  const Vector D = normalize(Vector(0.4f, 0.3f, -1));
  for (float g : {0.3f, 0.6f, 0.9f}) {
    SCOPED_TRACE(g);
    LoadedBRDF m("tesk_BRDFPhong", "BRDFPhong");
    ASSERT_TRUE(m.ok());
    m.set("reflectionGlossiness", g);
    m.set("hilightGlossiness", g);
    m.frame();
    ShadingTestContext rc;
    rc.lookAlong(D);
    PhongBSDF* b = m.take<PhongBSDF>(rc);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->noReflection, 0);
    int sid = 0;
    TeskContext* child = b->getNewContext(rc, sid, 0);
    ASSERT_NE(child, nullptr);
    const Vector A = b->reflectDir;
    const float n = b->samplingExponent;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    ChiSquare::SphereHistogram hist;
    int mismatches = 0;
    for (int i = 0; i < sampleCount; i++) {
      ASSERT_EQ(b->setupContext(rc, *child, uni(rng), 0), 1.0f);
      const Vector d = child->rayDir;
      hist.add(d);
      const float reported = (n + 1) * std::pow(std::fmax(0.0f, dotf(A, d)), n);
      if (std::fabs(child->sampleProbability - reported) > 1e-3f * std::fmax(1.0f, reported)) mismatches++;
    }
    EXPECT_EQ(mismatches, 0);
    const ChiSquare::Result r = hist.test([&](const Vector& d) -> double {
      if (d.z < 0) return 0;
      const double ca = dotd(A, d);
      if (ca <= 0) return 0;
      const Vector twin = A * (2 * dotf(d, A)) - d;
      const double share = twin.z < 0 ? 2 : 1;
      return share * (n + 1) * std::pow(ca, n) / (2 * M_PI);
    });
    EXPECT_NEAR(r.expectedMass, 1.0, 5e-3) << r.details;
    EXPECT_GT(r.pValue, significance) << r.details;
    m.giveBack(rc, b);
  }
}

}  // namespace
