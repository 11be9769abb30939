// The standard material's lobe samplers on a stand-in context: the
// directions they aim their child along follow the density they write into
// it (chi-square of 10^6 directions over the sphere, where the lobe stays
// above the surface), and the rules for directions below the surface.
#include "platform/testing/UnitRandom.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/brdflib/tests/ChiSquare.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/stdmtl/LobeSamplers.h"
#include "shading/stdmtl/TheTeskLobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace TUtils;

namespace {

constexpr int sampleCount = 1000000;
constexpr double significance = 1e-4;
constexpr double twoPiD = 2 * 3.14159265358979323846;

Vector viewAt(double degrees) {
  const double t = degrees * twoPiD / 360;
  return Vector(float(std::sin(t) * 0.8), float(std::sin(t) * 0.6), float(-std::cos(t)));
}

Vector mirrorOf(const Vector& D) { return Vector(D.x, D.y, -D.z); }

// Runs `sampler` n times from a parent looking along D and hands each
// child direction and the probability written into the child to `seen`
// (only for samples of non-zero weight).
void drawSamples(AdaptiveColorSampler& sampler, const Vector& D, int n,
                 const std::function<void(const Vector&, float)>& seen) {
  ShadingTestContext parent(3);
  parent.lookAlong(D);
  TeskContext* child = parent.newSpawnContext(rayKindGlossy, Color(1.0f), 0, Vector(0, 0, 1));
  ASSERT_NE(child, nullptr);
  std::mt19937_64 rng(17);
  UnitRandom<float> uni;
  auto* c = static_cast<ShadingTestContext*>(child);
  for (int i = 0; i < n; i++) {
    float weight = 1;
    c->tracedDirections.clear();
    c->tracedWavelengths.clear();
    sampler.sample(parent, *child, uni(rng), weight);
    if (weight != 0 && !c->tracedDirections.empty()) seen(c->tracedDirections.back(), child->sampleProbability);
  }
}

struct ChiCase {
  const char* label;
  std::function<AdaptiveColorSampler&()> make;
  Vector view;
  // The density the sampler writes for a direction (relative to the
  // uniform hemisphere, 0 where it draws nothing).
  std::function<double(const Vector&)> density;
  bool checkWritten = true;  // each sample's written probability equals density(direction)
};

void runChi(const ChiCase& c) {
  SCOPED_TRACE(c.label);
  ChiSquare::SphereHistogram hist;
  int mismatches = 0, checked = 0;
  drawSamples(c.make(), c.view, sampleCount, [&](const Vector& R, float prob) {
    hist.add(normalize(R));
    if (c.checkWritten && checked < 5000) {
      checked++;
      const double e = c.density(normalize(R));
      if (std::fabs(prob - e) > 2e-3 * std::fmax(1.0, e)) mismatches++;
    }
  });
  EXPECT_EQ(mismatches, 0);
  const ChiSquare::Result r = hist.test([&](const Vector& R) { return c.density(R) / twoPiD; });
  EXPECT_NEAR(r.expectedMass, 1.0, 3e-3) << r.details;
  EXPECT_GT(r.pValue, significance) << r.details;
}

// The hemisphere point and (u, v) of the TheTesk map that give L, by the
// inverse of the map in an identity frame; false where the map cannot reach L.
bool theTeskPreimage(const Vector& L, float g, const Vector& d, float& u, float& v) {
  const double c = 1 - g;
  Vector h = L - d;
  if (h.length() < 1e-9f) return false;
  h = normalize(h);
  const double z = (h.z - 1 + c) / c;
  if (z > 1 || z < 0) return false;
  const double beta = std::sqrt(std::max(0.0, 1 - z * z));
  const double rho = std::sqrt(double(h.x) * h.x + double(h.y) * h.y);
  if (rho < 1e-12) return false;
  const double n[3] = {beta * h.x / rho, beta * h.y / rho, z};
  const double vn = d.x * n[0] + d.y * n[1] + d.z * n[2];
  const double P[3] = {d.x - 2 * vn * n[0], d.y - 2 * vn * n[1], d.z - 2 * vn * n[2]};
  if (P[2] < 0) return false;
  u = float(P[2] * P[2]);
  double phi = std::atan2(P[1], P[0]);
  if (phi < 0) phi += twoPiD;
  v = float(phi / twoPiD);
  return u < 1;
}

TEST(StdMtlLobeSamplersTest, DirectionsFollowTheWrittenDensity) {
  static const Matrix identity = Matrix::identity();
  static PhongReflectionSampler phong;
  static BlinnReflectionSampler blinn;
  static WardReflectionSampler ward;
  static TheTeskReflectionSampler thetesk;
  static PhongRefractionSampler refraction;
  const Vector up(0, 0, 1);
  auto phongAt = [&](float n, const Vector& D) -> AdaptiveColorSampler& {
    phong = PhongReflectionSampler();
    phong.exponent = n;
    const Vector r = mirrorOf(D);
    const LobeFrame f(r);
    phong.frameU = f.u;
    phong.frameV = f.v;
    phong.frameW = phong.axis = r;
    phong.matrix = &identity;
    phong.normal1 = phong.normal2 = up;
    phong.filter = Color(1.0f);
    return phong;
  };
  auto blinnAt = [&](float n) -> AdaptiveColorSampler& {
    blinn = BlinnReflectionSampler();
    blinn.exponent = n;
    blinn.frame = blinn.worldToLobe = &identity;
    blinn.normal1 = blinn.normal2 = up;
    return blinn;
  };
  auto theTeskAt = [&](float g) -> AdaptiveColorSampler& {
    thetesk = TheTeskReflectionSampler();
    thetesk.glossiness = g;
    thetesk.frame = thetesk.frameInverse = &identity;
    thetesk.normal1 = thetesk.normal2 = up;
    // No band: one would gather the directions near the horizon into it.
    thetesk.elevation = 0;
    return thetesk;
  };
  auto phongLobe = [](float n, const Vector& A) {
    return [=](const Vector& R) {
      const double c = dotd(R, A);
      return c > 0 ? (n + 1) * std::pow(c, n) : 0.0;
    };
  };
  auto blinnLobe = [&](float n, const Vector& D) {
    return [=](const Vector& R) { return double(blinnMirroredProbability(R, D, n, identity)); };
  };
  auto theTeskLobe = [&](float g, const Vector& D) {
    return [=](const Vector& R) -> double {
      float u = 0, v = 0, density = 0;
      if (!theTeskPreimage(R, g, D, u, v)) return 0;
      sampleTheTeskDirection(u, v, g, D, identity, density, identity);
      return density;
    };
  };
  const Vector head = viewAt(0), at30 = viewAt(30), at50 = viewAt(50);
  std::vector<ChiCase> cases = {
      {"Phong n=20 head-on", [&]() -> AdaptiveColorSampler& { return phongAt(20, head); }, head,
       phongLobe(20, mirrorOf(head))},
      {"Phong n=200 at 50 degrees", [&]() -> AdaptiveColorSampler& { return phongAt(200, at50); }, at50,
       phongLobe(200, mirrorOf(at50))},
      {"Blinn n=40 head-on", [&]() -> AdaptiveColorSampler& { return blinnAt(40); }, head, blinnLobe(40, head)},
      {"Blinn n=300 at 50 degrees", [&]() -> AdaptiveColorSampler& { return blinnAt(300); }, at50,
       blinnLobe(300, at50)},
      {"TheTesk g=0 at 30 degrees", [&]() -> AdaptiveColorSampler& { return theTeskAt(0); }, at30,
       theTeskLobe(0, at30)},
      {"TheTesk g=0.5 at 30 degrees", [&]() -> AdaptiveColorSampler& { return theTeskAt(0.5f); }, at30,
       theTeskLobe(0.5f, at30)},
      {"TheTesk g=0.9 head-on", [&]() -> AdaptiveColorSampler& { return theTeskAt(0.9f); }, head,
       theTeskLobe(0.9f, head)},
  };
  // Phong refraction about a refracted axis below the surface.
  const Vector axis = normalize(Vector(0.3f, 0.1f, -1));
  cases.push_back({"Phong refraction n=30",
                   [&]() -> AdaptiveColorSampler& {
                     refraction = PhongRefractionSampler();
                     refraction.exponent = 30;
                     computeTangentVectors(axis, refraction.frameU, refraction.frameV);
                     refraction.frameW = axis;
                     refraction.surfaceNormal = up;
                     return refraction;
                   },
                   head, phongLobe(30, axis)});
  for (const ChiCase& c : cases) runChi(c);

  // Ward writes (1 - u) / (2 c max(cos)), which is not the density of its
  // half-vector mapping: the directions follow the Ward distribution itself,
  // and each written value is that formula.
  for (float alpha : {0.02f, 0.05f}) {
    SCOPED_TRACE(testing::Message() << "Ward c=" << alpha);
    ward = WardReflectionSampler();
    ward.c = alpha;
    ward.frame = ward.worldToLobe = &identity;
    ward.normal1 = ward.normal2 = up;
    const Vector D = viewAt(20);
    ChiSquare::SphereHistogram hist;
    int mismatches = 0, checked = 0;
    drawSamples(ward, D, sampleCount, [&](const Vector& R, float prob) {
      hist.add(R);
      if (checked++ < 5000) {
        const double e = wardMirroredProbability(R, D, alpha, up, identity);
        if (std::fabs(prob - e) > 2e-3 * std::fmax(1.0, e)) mismatches++;
      }
    });
    EXPECT_EQ(mismatches, 0);
    auto wardDistribution = [&](const Vector& R) -> double {
      const Vector H = R - D;
      if (H.lengthSqr() < 1e-12f || R.z < 0) return 0;
      const Vector h = normalize(H);
      if (h.z <= 0) return 0;
      const double cz = h.z, tan2 = 1 / (cz * cz) - 1;
      return std::exp(-tan2 / alpha) / (M_PI * alpha * cz * cz * cz) / (4 * std::fabs(dotd(h, D)));
    };
    const ChiSquare::Result r = hist.test(wardDistribution);
    EXPECT_NEAR(r.expectedMass, 1.0, 5e-3) << r.details;
    EXPECT_GT(r.pValue, significance) << r.details;
  }
}

// A view at 80 degrees with a wide lobe sends many directions below the
// surface; each rule is a case of its own.
TEST(StdMtlLobeSamplersTest, DirectionsBelowTheSurface) {
  const Matrix identity = Matrix::identity();
  const Vector up(0, 0, 1);
  const Vector D = viewAt(80);
  struct Case {
    const char* label;
    int reflectBelow;
    float elevation;
  };
  const Case cases[] = {
      {"dark-edge fix: mirrored above Ng with the density of the mirrored direction", 1, 0},
      {"no fix, no band: refused samples add nothing", 0, 0},
      {"no fix, band 0.1: bent into the band", 0, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (int family = 0; family < 2; family++) {
      SCOPED_TRACE(family == 0 ? "Blinn n=2" : "Ward c=0.5");
      BlinnReflectionSampler blinn;
      blinn.exponent = 2;
      blinn.frame = blinn.worldToLobe = &identity;
      WardReflectionSampler ward;
      ward.c = 0.5f;
      ward.frame = ward.worldToLobe = &identity;
      blinn.normal1 = blinn.normal2 = ward.normal1 = ward.normal2 = up;
      blinn.reflectBelow = ward.reflectBelow = c.reflectBelow;
      blinn.elevation = ward.elevation = c.elevation;
      blinn.side = ward.side = -1;
      blinn.filter = ward.filter = Color(1.0f);
      AdaptiveColorSampler& s = family == 0 ? static_cast<AdaptiveColorSampler&>(blinn) : ward;
      LobeSums& sums = family == 0 ? static_cast<LobeSums&>(blinn) : ward;
      int below = 0, drawn = 0, refused = 0;
      std::mt19937_64 rng(3);
      UnitRandom<float> uni;
      for (int i = 0; i < 4000; i++) {
        // What the family draws for these numbers before any rule.
        const float u = uni(rng), v = uni(rng);
        Vector raw, R;
        float rawProb = 0, prob = 0;
        // (Mirroring about a zero normal leaves every direction as it is.)
        if (family == 0) {
          BlinnReflectionSampler b = blinn;
          b.reflectBelow = 1;
          b.normal2 = Vector(0, 0, 0);
          b.drawDirection(u, v, D, raw, rawProb);
        } else {
          WardReflectionSampler w = ward;
          w.reflectBelow = 1;
          w.normal2 = Vector(0, 0, 0);
          w.drawDirection(u, v, D, raw, rawProb);
        }
        if (raw.z >= 0) continue;
        below++;
        const bool kept = family == 0 ? blinn.drawDirection(u, v, D, R, prob) : ward.drawDirection(u, v, D, R, prob);
        if (c.reflectBelow) {
          ASSERT_TRUE(kept);
          EXPECT_NEAR(R.z, -raw.z, 1e-6);
          const double e = family == 0 ? blinnMirroredProbability(R, D, 2, identity)
                                       : wardMirroredProbability(R, D, 0.5f, up, identity);
          EXPECT_NEAR(prob, e, 1e-4 * std::max(1.0, e));
        } else if (c.elevation == 0) {
          EXPECT_FALSE(kept);
          refused++;
        } else {
          ASSERT_TRUE(kept);
          EXPECT_GE(R.z, 0);
          EXPECT_LE(R.z, c.elevation * 1.0001f);
          EXPECT_EQ(prob, rawProb) << "the bend keeps the density";
        }
        drawn++;
      }
      EXPECT_GT(below, 100);
      if (refused) {
        // Through sample(): refused samples trace nothing and add nothing.
        ShadingTestContext parent;
        parent.lookAlong(D);
        parent.useTracedColor = true;
        parent.tracedColor = Color(1.0f);
        TeskContext* child = parent.newSpawnContext(rayKindGlossy, Color(1.0f), 0, up);
        sums.clearSums();
        int zero = 0;
        for (int i = 0; i < 200; i++) {
          float weight = 1;
          const int before = static_cast<ShadingTestContext*>(child)->traced;
          const Color before2 = sums.colorSum;
          const Color got = s.sample(parent, *child, uni(rng), weight);
          if (weight == 0) {
            zero++;
            EXPECT_EQ(static_cast<ShadingTestContext*>(child)->traced, before);
            EXPECT_EQ(got, Color(0.0f));
            EXPECT_EQ(sums.colorSum, before2);
          }
        }
        EXPECT_GT(zero, 10);
      }
    }
  }
}

}  // namespace
