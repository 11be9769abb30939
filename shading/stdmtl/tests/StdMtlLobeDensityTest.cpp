// The highlights of the loaded standard material are half the densities of
// their lobes: directions drawn by a textbook sampler of each lobe (cosine
// powers about the mirror direction for Phong, of the half vector for
// Blinn) follow 2 D over the sphere (chi-square), which also integrates to
// one. The TheTesk map's density against finite differences of the map and,
// where the two coincide (glossiness 0), the density of a given direction
// against the map's samples.
#include "platform/testing/UnitRandom.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/stdmtl/TheTeskLobe.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

constexpr int sampleCount = 400000;
constexpr double significance = 1e-4;

// The highlight value D of the front side for light from L, unweighted.
double highlightOf(Hit& hit, const Vector& L) {
  Color lc(1.0f), olc(1.0f);
  return hit.side(bsdfSideFront)->eval(hit.rc, L, lc, olc, 1e18f, evalFlagSpecular).r;
}

std::function<void(LoadedMaterial&)> glossyMaterial(int type, float g) {
  return [=](LoadedMaterial& m) {
    m.set("brdf_type", type);
    m.setTexture("diffuse", Color(0.0f));
    m.setTexture("reflect", Color(1.0f));
    m.setTexture("reflect_glossiness", g);
  };
}

struct LobeCase {
  const char* label;
  int type;  // 0 Phong, 1 Blinn
  float glossiness;
  double viewDegrees;
};

// A direction of the cosine-power lobe of exponent n about the axis.
Vector cosinePower(const Vector& axis, double n, double u, double v) {
  const LobeFrame f(axis);
  return f.direction(float(std::pow(u, 1 / (n + 1))), float(2 * pi * v));
}

TEST(StdMtlLobeDensityTest, PhongAndBlinnHighlightsAreHalfTheirLobesDensity) {
  // The views keep Blinn's half vectors that face away from the viewer (whose
  // reflections have no highlight) negligible.
  const LobeCase cases[] = {
      {"Phong, glossiness 0.3, head-on", 0, 0.3f, 0},  {"Phong, glossiness 0.6 at 50 degrees", 0, 0.6f, 50},
      {"Blinn, glossiness 0.3, head-on", 1, 0.3f, 0},  {"Blinn, glossiness 0.6 at 40 degrees", 1, 0.6f, 40},
  };
  for (const LobeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Hit hit(glossyMaterial(c.type, c.glossiness), [&](ShadingTestContext& rc) { rc.lookAlong(incoming(c.viewDegrees)); });
    ASSERT_NE(hit.record, nullptr);
    ASSERT_NE(hit.side(bsdfSideFront), nullptr);
    const double n = 1 / std::pow(1 - double(c.glossiness), 3.5) - 1;
    const Vector d = hit.rc.rayDir;
    const Vector mirror(d.x, d.y, -d.z);
    std::mt19937_64 rng(11);
    UnitRandom<double> uni;
    ChiSquare::SphereHistogram histogram;
    for (int i = 0; i < sampleCount; i++) {
      const double u = uni(rng), v = uni(rng);
      if (c.type == 0) {
        histogram.add(cosinePower(mirror, n, u, v));
      } else {
        const Vector h = cosinePower(Vector(0, 0, 1), n, u, v);
        histogram.add(normalize(d - h * (2 * dotf(d, h))));
      }
    }
    // Per steradian: 2 D over the 2 pi of the uniform hemisphere.
    const ChiSquare::Result r = histogram.test([&](const Vector& L) { return highlightOf(hit, L) / pi; });
    EXPECT_NEAR(r.expectedMass, 1.0, 3e-3) << r.details;
    EXPECT_GT(r.pValue, significance) << r.details;
  }
}

// An orthonormal lobe frame about a tilted normal, as setupShading builds one.
Matrix tiltedFrame() { return makeNormalFrame(normalize(Vector(0.2f, -0.3f, 0.9f))); }

TEST(StdMtlLobeDensityTest, TheTeskMapDensityIsItsJacobian) {
  struct Case {
    const char* label;
    float g;
    bool tilted;
  };
  const Case cases[] = {
      {"glossiness 0", 0, false},
      {"glossiness 0.5", 0.5f, false},
      {"glossiness 0.9", 0.9f, false},
      {"glossiness 0.7 in a tilted frame", 0.7f, true},
  };
  const float us[] = {0.05f, 0.3f, 0.6f, 0.9f};
  const float vs[] = {0.1f, 0.45f, 0.8f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Matrix M = c.tilted ? tiltedFrame() : Matrix::identity();
    const Matrix Minv = M.transposed();
    const Vector d = normalize(M * Vector(0.5f, 0.2f, -0.8f));
    for (float u : us)
      for (float v : vs) {
        SCOPED_TRACE(testing::Message() << "u " << u << " v " << v);
        float density = 0, unused = 0;
        const Vector R = sampleTheTeskDirection(u, v, c.g, d, M, density, Minv);
        EXPECT_NEAR(R.length(), 1, 1e-5);
        // Central differences of the map in double steps.
        const float e = 1e-3f;
        const Vector Ru = (sampleTheTeskDirection(u + e, v, c.g, d, M, unused, Minv) -
                           sampleTheTeskDirection(u - e, v, c.g, d, M, unused, Minv)) /
                          (2 * e);
        const Vector Rv = (sampleTheTeskDirection(u, v + e, c.g, d, M, unused, Minv) -
                           sampleTheTeskDirection(u, v - e, c.g, d, M, unused, Minv)) /
                          (2 * e);
        const double reference = 2 * pi / crossf(Ru, Rv).length();
        EXPECT_NEAR(density, reference, 3e-3 * reference);
        const float given = theTeskDirectionDensity(R, c.g, d, Minv);
        if (c.g == 0) {
          // Without the squeeze the map reflects about the half vector of a
          // cosine-distributed point: the point itself.
          EXPECT_NEAR(density, 2 * dotf(R, M * Vector(0, 0, 1)), 1e-4);
          EXPECT_NEAR(given, density, 1e-4 * density);
        } else {
          EXPECT_GT(std::fabs(given - density), 1e-3 * density);
        }
      }
  }
}

TEST(StdMtlLobeDensityTest, TheTeskSamplesFollowTheDensityAtGlossinessZero) {
  const Matrix M = tiltedFrame(), Minv = M.transposed();
  const Vector d = normalize(Vector(0.3f, 0.1f, -0.9f));
  std::mt19937_64 rng(5);
  UnitRandom<float> uni;
  ChiSquare::SphereHistogram histogram;
  for (int i = 0; i < sampleCount; i++) {
    float density = 0;
    histogram.add(normalize(sampleTheTeskDirection(uni(rng), uni(rng), 0, d, M, density, Minv)));
  }
  const ChiSquare::Result r =
      histogram.test([&](const Vector& L) { return theTeskDirectionDensity(L, 0, d, Minv) / (2 * pi); });
  EXPECT_NEAR(r.expectedMass, 1.0, 3e-3) << r.details;
  EXPECT_GT(r.pValue, significance) << r.details;
}

TEST(StdMtlLobeDensityTest, TheTeskDensityEdges) {
  const Matrix I = Matrix::identity();
  struct Case {
    const char* label;
    Vector d, L;
    float g;
    double expected;  // < 0: finite and positive, near its neighbours
  };
  const Vector d30 = incoming(30);
  const Case cases[] = {
      {"a half vector below the squeezed cone: 0", d30, normalize(Vector(-0.95f, 0, 0.1f)), 0.9f, 0},
      {"light below the surface: 0", d30, Vector(0, 0, -1), 0.5f, 0},
      {"head-on at the mirror direction: the limit 2 / (1 - g)", Vector(0, 0, -1), Vector(0, 0, 1), 0.75f, 8},
      {"head-on at the mirror direction, glossiness 0: 2", Vector(0, 0, -1), Vector(0, 0, 1), 0, 2},
      {"at 30 degrees at the mirror direction: the limit", d30, Vector(d30.x, 0, -d30.z), 0.6f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const double p = theTeskDirectionDensity(c.L, c.g, c.d, I);
    if (c.expected >= 0) {
      EXPECT_NEAR(p, c.expected, 1e-3 * std::max(1.0, c.expected));
      continue;
    }
    ASSERT_TRUE(std::isfinite(p));
    ASSERT_GT(p, 0);
    for (const Vector& off : {Vector(1e-3f, 0, 0), Vector(-1e-3f, 0, 0), Vector(0, 1e-3f, 0), Vector(0, -1e-3f, 0)})
      EXPECT_NEAR(theTeskDirectionDensity(normalize(c.L + off), c.g, c.d, I), p, 2e-3 * p);
  }
}

}  // namespace
