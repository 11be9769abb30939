// The omni light's distance attenuation, shadow shapes and cube projection,
// at shading points: the factor against its closed forms, the box's face
// weights and points (no NaN for a face of no area), the sphere's points
// (on the sphere, uniform by a chi-square test of z and phi), the projector
// through the light's own UVW generator part.
#include "lights/maxstyle/OmniLightMax.h"
#include "lights/maxstyle/tests/MaxLightChecks.h"
#include "lights/maxstyle/tests/MaxLightRig.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace {

using OmniRig = MaxLightRig<OmniLightMax>;
// The caller owns the rig; each test puts it in a unique_ptr at once.
OmniRig* newOmni() { return new OmniRig(2009032101, "LightOmniMax"); }

// One light parameter of a case. The value is held as a double for both kinds, and isInt picks the
// setter that narrows it.
struct Param {
  const char* name;
  double value;
  bool isInt;
};

// Checks the factor twice per case: directly from distanceFactor, then through getAttenuation at a
// point that far from the light. The second check has looser tolerances.
TEST(AttenLight, DistanceFactorFollowsDecayAndRanges) {
  struct Case {
    const char* label;
    std::vector<Param> params;
    float d;
    double expected;
  };
  // The smooth step both ranges use. At t = 0.25 it is 0.0625 * 2.5 = 0.15625, which tells it from
  // a linear ramp.
  auto cubic = [](double t) { return t * t * (3 - 2 * t); };
  // Decay is (start / d) to its power: start 2 at d = 4 gives (2 / 4)^2 = 0.25, and cases that set
  // no start expect 1. In the near range t = (1.5 - 1) / (3 - 1) = 0.25; in the far range it runs
  // backwards, (6 - 5) / (6 - 2) = 0.25. Equal start and end make a step that still lights the
  // boundary itself.
  const Case cases[] = {
      {"no decay, near", {}, 0.3f, 1},
      {"no decay, far", {}, 40, 1},
      {"inverse square beyond start", {{"decay_type", 2, true}}, 4, 1.0 / 16},
      {"inverse square inside start", {{"decay_type", 2, true}}, 0.5f, 1},
      {"inverse square, start 2", {{"decay_type", 2, true}, {"decay_start", 2, false}}, 4, 0.25},
      {"linear", {{"decay_type", 1, true}}, 4, 0.25},
      {"type 3 is linear", {{"decay_type", 3, true}}, 5, 0.2},
      {"start 0 is black", {{"decay_type", 2, true}, {"decay_start", 0, false}}, 1e-3f, 0},
      {"start 0 below 1e-6 is not decayed", {{"decay_type", 2, true}, {"decay_start", 0, false}}, 1e-7f, 1},
      {"near step below", {{"near_attenuation", 1, true}, {"near_attenuation_start", 2, false}, {"near_attenuation_end", 2, false}}, 1.99f, 0},
      {"near step at start", {{"near_attenuation", 1, true}, {"near_attenuation_start", 2, false}, {"near_attenuation_end", 2, false}}, 2, 1},
      {"near cubic at start", {{"near_attenuation", 1, true}, {"near_attenuation_start", 1, false}, {"near_attenuation_end", 3, false}}, 1, 0},
      {"near cubic inside", {{"near_attenuation", 1, true}, {"near_attenuation_start", 1, false}, {"near_attenuation_end", 3, false}}, 1.5f, cubic(0.25)},
      {"far step at end", {{"far_attenuation", 1, true}, {"far_attenuation_start", 3, false}, {"far_attenuation_end", 3, false}}, 3, 1},
      {"far step beyond", {{"far_attenuation", 1, true}, {"far_attenuation_start", 3, false}, {"far_attenuation_end", 3, false}}, 3.01f, 0},
      {"far cubic at end", {{"far_attenuation", 1, true}, {"far_attenuation_start", 2, false}, {"far_attenuation_end", 6, false}}, 6, 0},
      {"far cubic inside", {{"far_attenuation", 1, true}, {"far_attenuation_start", 2, false}, {"far_attenuation_end", 6, false}}, 5, cubic(0.25)},
      {"far cubic and square decay", {{"decay_type", 2, true}, {"far_attenuation", 1, true}, {"far_attenuation_start", 2, false}, {"far_attenuation_end", 6, false}}, 5, cubic(0.25) / 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new light for each case, so that no parameter carries over into the next.
    std::unique_ptr<OmniRig> L(newOmni());
    ASSERT_NE(L->light, nullptr);
    L->at(Vector(0, 0, 0));
    for (const Param& p : c.params) p.isInt ? L->setInt(p.name, int(p.value)) : L->setFloat(p.name, float(p.value));
    L->begin();
    // The absolute part of the tolerance serves the cases that expect 0, where a relative one
    // would allow no error.
    EXPECT_NEAR(L->light->distanceFactor(c.d), c.expected, 1e-6 + 1e-5 * c.expected);
    // The same through the light's attenuation at a shading point d away.
    LightTestContext rc;
    L->place(rc, Vector(0, 0, -c.d));
    const Color a = L->light->getAttenuation(rc);
    EXPECT_NEAR(a.g, c.expected, 1e-5 + 1e-4 * c.expected);
  }
}

// The weights are face areas over the total area, in pairs normal to z, y and x. For (1, 2, 3) the
// areas are 2, 3 and 6, twice each, so the total is 22.
TEST(AttenLight, BoxFacesAreWeightedByArea) {
  struct Case {
    const char* label;
    float sizes[3];
    float weights[6];
  };
  const Case cases[] = {
      {"(2, 1, 0): the two faces normal to z", {2, 1, 0}, {0.5f, 0.5f, 0, 0, 0, 0}},
      {"(1, 0, 2): the faces normal to y", {1, 0, 2}, {0, 0, 0.5f, 0.5f, 0, 0}},
      {"cube", {1, 1, 1}, {1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f}},
      {"(1, 2, 3)", {1, 2, 3}, {2 / 22.f, 2 / 22.f, 3 / 22.f, 3 / 22.f, 6 / 22.f, 6 / 22.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<OmniRig> L(newOmni());
    L->at(Vector(1, 2, 3));
    L->setFloat("shadowRadius", c.sizes[0]);
    L->setFloat("shadowRadius1", c.sizes[1]);
    L->setFloat("shadowRadius2", c.sizes[2]);
    L->begin();
    for (int i = 0; i < 6; i++) EXPECT_NEAR(L->light->faceWeights[i], c.weights[i], 1e-6) << "face " << i;
    // The running sums must close at 1, or the weights would not share out the whole range of u.
    EXPECT_FLOAT_EQ(L->light->faceSums[5], 1);
    // Every sample lands on a face of non-zero weight, inside the box, never NaN.
    std::vector<int> hits(6, 0);
    const int n = 4000;
    LightTestContext rc;
    L->place(rc, Vector(0, 0, -5));
    for (int k = 0; k < n; k++) {
      // u takes the midpoints of n equal steps. 7919 has no factor in common with 4000, so v
      // visits each multiple of 1 / n once, in scattered order.
      const float u = (k + 0.5f) / n, v = float((k * 7919) % n) / n;
      float s = 0;
      const int face = L->light->pickBoxFace(u, s);
      ASSERT_GE(face, 0);
      hits[face]++;
      float w = 0;
      const Vector q = L->light->sampleShadowPoint(rc, rc.rayresult.hitPoint, u, v, w, nullptr);
      // The sample is relative to the shading point. Adding that point gives the world position,
      // and taking away the light's position leaves the offset from the box's centre.
      const Vector p = q + Vector(0, 0, -5) - Vector(1, 2, 3);
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      // The three radii are full edge lengths of the box, hence the halves.
      EXPECT_LE(std::fabs(p.x), c.sizes[0] / 2 + 1e-5f);
      EXPECT_LE(std::fabs(p.y), c.sizes[1] / 2 + 1e-5f);
      EXPECT_LE(std::fabs(p.z), c.sizes[2] / 2 + 1e-5f);
    }
    // The even steps of u keep each share within about one step, 1 / 4000, of its weight, so 2e-3
    // is ample without a statistical test.
    for (int i = 0; i < 6; i++) EXPECT_NEAR(hits[i] / double(n), c.weights[i], 2e-3) << "face " << i;
  }
}

TEST(AttenLight, BoxOfNoAreaSamplesTheLightPosition) {
  std::unique_ptr<OmniRig> L(newOmni());
  L->at(Vector(1, 2, 3));
  L->setFloat("shadowRadius", 1);  // shadowRadius1 and 2 stay 0: every face has no area
  L->begin();
  LightTestContext rc;
  L->place(rc, Vector(0, 0, 0));
  float w = 0;
  // The shading point is the origin, so the returned offset is the world position itself.
  const Vector q = L->light->sampleShadowPoint(rc, rc.rayresult.hitPoint, 0.3f, 0.6f, w, nullptr);
  EXPECT_NEAR(q.x, 1, 1e-6);
  EXPECT_NEAR(q.y, 2, 1e-6);
  EXPECT_NEAR(q.z, 3, 1e-6);
  // w went in as 0, so this shows that the fallback sets it as well.
  EXPECT_EQ(w, 1.0f);
}

TEST(AttenLight, BoxTurnsWithTheLight) {
  // A quarter turn about z: local x runs along world y.
  Matrix m;
  // Each row is the world direction of one local axis.
  m.f[0] = Vector(0, 1, 0);
  m.f[1] = Vector(-1, 0, 0);
  m.f[2] = Vector(0, 0, 1);
  std::unique_ptr<OmniRig> L(newOmni());
  L->at(Vector(0, 0, 4), m);
  L->setFloat("shadowRadius", 2);
  L->setFloat("shadowRadius1", 1);
  L->begin();
  LightTestContext rc;
  L->place(rc, Vector(0, 0, 0));
  float maxX = 0, maxY = 0;
  // The midpoints of u and the 13 repeating values of v spread the samples over the box, enough
  // for the largest offsets to come within 0.02 of its edges.
  for (int k = 0; k < 200; k++) {
    float w = 0;
    const Vector q = L->light->sampleShadowPoint(rc, rc.rayresult.hitPoint, (k + 0.5f) / 200, (k % 13) / 13.f, w, nullptr);
    maxX = std::max(maxX, std::fabs(q.x));
    maxY = std::max(maxY, std::fabs(q.y));
    // shadowRadius2 is not set and stays 0, and the turn about z keeps that flat direction
    // upright.
    EXPECT_NEAR(q.z, 4, 1e-5) << "a flat box stays in the light's plane";
  }
  EXPECT_NEAR(maxY, 1, 0.02) << "the long side (2) along world y";
  EXPECT_NEAR(maxX, 0.5, 0.02);
}

// On a uniform sphere z and phi are independent and each is uniform, so a 16 by 16 grid over them
// has cells of equal probability: 32000 / 256 = 125 expected points each.
TEST(AttenLight, SphereSamplesAreUniformOnTheSphere) {
  std::unique_ptr<OmniRig> L(newOmni());
  const Vector centre(1, -2, 3);
  L->at(centre);
  L->setInt("shadowShape", 1);
  L->setFloat("shadowRadius", 0.5f);
  L->setFloat("shadowRadius1", 7);  // ignored by the sphere
  L->setFloat("shadowRadius2", 9);
  L->begin();
  LightTestContext rc;
  L->place(rc, Vector(0, 0, 0));
  const int bins = 16, n = 32000;
  std::vector<double> counts(bins * bins, 0), expected(bins * bins, double(n) / (bins * bins));
  // A fixed seed keeps the test repeatable.
  uint64_t s = 12345;
  auto next = [&s] {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The top 24 bits fit a float exactly, so the result stays below 1 and never rounds up to it.
    return float(s >> 40) * (1.0f / 16777216.0f);
  };
  for (int k = 0; k < n; k++) {
    float w = 0;
    const Vector q = L->light->sampleShadowPoint(rc, rc.rayresult.hitPoint, next(), next(), w, nullptr) - centre;
    // Here shadowRadius is the true radius, where the box takes it as an edge length.
    ASSERT_NEAR(q.length(), 0.5f, 1e-5f);
    const double z = q.z / 0.5, phi = std::atan2(q.y, q.x) + std::numbers::pi;
    // The upper ends z = 1 and phi = 2 pi would give bin 16; they are counted in the last one.
    const int iz = std::min(bins - 1, int((z + 1) / 2 * bins));
    const int ip = std::min(bins - 1, int(phi / (2 * std::numbers::pi) * bins));
    counts[iz * bins + ip]++;
  }
  double chi2 = 0;
  for (int i = 0; i < bins * bins; i++) chi2 += (counts[i] - expected[i]) * (counts[i] - expected[i]) / expected[i];
  // The upper tail of chi-square with 255 degrees of freedom. The test fails only when a uniform
  // sampler would give so large a sum less than once in a thousand runs.
  EXPECT_GT(ChiSquare::gammaQ(0.5 * (bins * bins - 1), 0.5 * chi2), 1e-3)
      << "z and phi of a uniform sphere point are uniform; chi2 " << chi2;
}

TEST(OmniLightMax, CubeProjectionFollowsTheFaceTable) {
  struct Case {
    const char* label;
    Vector q;
    float u, v;
    Vector wRow;
  };
  // The largest component picks the face and divides the other two, which are then halved and
  // moved to 0.5. For +x, (2, 0.5, 1) gives u = 0.5 + 0.5 * 1 / 2 = 0.75 and v = 0.5 + 0.5 * 0.5 /
  // 2 = 0.625. On -x and +z u is mirrored, and on -y v is.
  const Case cases[] = {
      {"+x", Vector(2, 0.5f, 1), 0.5f + 0.25f, 0.5f + 0.125f, Vector(-1, 0, 0)},
      {"-x", Vector(-2, 0.5f, 1), 0.5f - 0.25f, 0.5f + 0.125f, Vector(1, 0, 0)},
      {"+y", Vector(1, 2, 0.5f), 0.5f + 0.25f, 0.5f + 0.125f, Vector(0, -1, 0)},
      {"-y", Vector(1, -2, 0.5f), 0.5f + 0.25f, 0.5f - 0.125f, Vector(0, 1, 0)},
      {"+z", Vector(1, 0.5f, 2), 0.5f - 0.25f, 0.5f + 0.125f, Vector(0, 0, -1)},
      {"-z", Vector(1, 0.5f, -2), 0.5f + 0.25f, 0.5f + 0.125f, Vector(0, 0, 1)},
      {"|x| = |y| picks x", Vector(1, 1, 0.5f), 0.5f + 0.25f, 1.0f, Vector(-1, 0, 0)},
      {"at the light", Vector(0, 0, 0), 0.5f, 0.5f, Vector(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Matrix J;
    const Vector uvw = omniCubeProjection(c.q, J);
    EXPECT_NEAR(uvw.x, c.u, 1e-6);
    EXPECT_NEAR(uvw.y, c.v, 1e-6);
    EXPECT_EQ(uvw.z, 0);
    // The rows are the gradients: compare with central differences.
    const float h = 1e-3f;
    // (Not across a face's edge, where the projection jumps.)
    const bool onEdge = std::fabs(c.q.x) == std::fabs(c.q.y) || c.q.length() == 0;
    for (int k = 0; k < 3 && !onEdge; k++) {
      Vector dq(0, 0, 0);
      (k == 0 ? dq.x : k == 1 ? dq.y : dq.z) = h;
      Matrix J1, J2;
      const Vector a = omniCubeProjection(c.q + dq, J1), b = omniCubeProjection(c.q - dq, J2);
      // J.f[k] holds the derivatives of u and v along component k of q, so one step along k checks
      // one entry of J.f.
      const Vector column = J.f[k];
      EXPECT_NEAR(column.x, (a.x - b.x) / (2 * h), 1e-3) << "du/dq" << k;
      EXPECT_NEAR(column.y, (a.y - b.y) / (2 * h), 1e-3) << "dv/dq" << k;
    }
    // The third entries cannot be checked by differences, since uvw.z stays 0. They form a unit
    // vector against the face's axis, or zero at the light.
    EXPECT_NEAR(J.f[0].z, c.wRow.x, 1e-6);
    EXPECT_NEAR(J.f[1].z, c.wRow.y, 1e-6);
    EXPECT_NEAR(J.f[2].z, c.wRow.z, 1e-6);
  }
}

TEST(OmniLightMax, AnswersItsUVWGeneratorAndProjectsThroughTheLightFrame) {
  // The light hangs 5 above the origin, turned a quarter about z. A point 2.5 along world y is 2.5
  // along local x, so u = 0.5 + 0.5 * 2.5 / 5 = 0.75.
  MaxLightChecks::omniAnswersItsUVWGeneratorAndProjectsThroughTheLightFrame<LinkedMaxLights>();
}

}  // namespace
