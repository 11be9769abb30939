// The NURBS surface math against references written apart from it: de Boor
// evaluation of curves and patches against the Cox-de Boor sum, knot-insertion
// splits against the unsplit curve or patch, the derivatives of exact conics
// against central differences of positions, the worked values of the
// evaluators, and the refusal of malformed patches.
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "geometry/nurbs/TessellationEvaluators.h"
#include "geometry/nurbs/TrimWorkCurve.h"
#include "geometry/nurbs/tests/SurfaceTestKit.h"
#include "platform/core/TeskFrameData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

constexpr double tight = 1e-12;

// The patch with its evaluator built (and checked to build).
struct EvaluatedPatch {
  explicit EvaluatedPatch(SurfacePatch p) : patch(std::move(p)) { built = buildSurfaceEvaluator(patch, evaluator); }
  Point3 at(double u, double v) { return divided(evaluateSurfacePoint(evaluator, u, v)); }
  SurfacePatch patch;
  SurfaceEvaluator evaluator;
  bool built = false;
};

Point3 referenceAt(const SurfacePatch& s, double u, double v) {
  return divided(BSplineReference::surfacePoint(referenceGrid(s), s.uKnots, s.uDegree, s.vKnots, s.vDegree, u, v));
}

Point3 curveAt(const RationalCurve& c, double t) { return divided(evaluateCurvePoint(c, t)); }

struct KnotCase {
  const char* label;
  KnotKind kind;
};
const KnotCase knotCases[] = {
    {"clamped", KnotKind::clamped}, {"uniform", KnotKind::uniform}, {"multiple", KnotKind::explicitMultiple}};

}  // namespace

TEST(RationalCurve, DeBoorAgreesWithTheBasisSum) {
  std::mt19937 rng(7);
  for (const KnotCase& kc : knotCases)
    for (int p = 0; p <= 5; p++) {
      SCOPED_TRACE(std::string(kc.label) + " degree " + std::to_string(p));
      const RationalCurve c = randomCurve(rng, p, p + 4, kc.kind);
      const double lo = c.knots[size_t(p)], hi = c.knots[size_t(c.lastPoint + 1)];
      std::vector<double> ts{lo, hi};
      for (int i = p; i <= c.lastPoint + 1; i++) ts.push_back(c.knots[size_t(i)]);  // on the knots
      for (int i = 0; i < 50; i++) ts.push_back(within(rng, lo, hi));
      for (double t : ts)
        EXPECT_LT(distance(curveAt(c, t), divided(BSplineReference::curvePoint(referencePoints(c), c.knots, p, t))),
                  tight)
            << "t = " << t;
    }
}

TEST(RationalCurve, LargeDegreesRunOnTheHeap) {
  // A degree beyond any scratch on the stack: still the basis sum (and ASan-clean).
  std::mt19937 rng(3);
  const int p = 40;
  const RationalCurve c = randomCurve(rng, p, p + 3, KnotKind::explicitMultiple);
  for (double t : {0.1, 0.5, 0.9})
    EXPECT_LT(distance(curveAt(c, t), divided(BSplineReference::curvePoint(referencePoints(c), c.knots, p, t))), 1e-9);
  RationalCurve low, high;
  ASSERT_TRUE(c.splitAt(0.5, low, high));
  EXPECT_LT(distance(curveAt(low, 0.25), curveAt(c, 0.25)), 1e-9);
}

TEST(RationalCurve, SplitHalvesTraceTheCurve) {
  std::mt19937 rng(11);
  for (const KnotCase& kc : knotCases)
    for (int p = 0; p <= 5; p++) {
      const RationalCurve c = randomCurve(rng, p, p + 5, kc.kind);
      const double lo = c.knots[size_t(p)], hi = c.knots[size_t(c.lastPoint + 1)];
      // Random values, every knot of the valid domain (its ends included) and one within the tolerance of a knot.
      // A value within the tolerance of a knot is cut as that knot: the
      // halves move by that much of the parameter (times the curve's speed).
      const double nearKnot = c.knots[size_t(p + 1)] + 0.5 * tight;
      std::vector<double> xs{within(rng, lo, hi), within(rng, lo, hi), nearKnot};
      for (int i = p; i <= c.lastPoint + 1; i++) xs.push_back(c.knots[size_t(i)]);
      for (double x : xs) {
        const double bound = x == nearKnot ? 20 * tight : tight;
        SCOPED_TRACE(std::string(kc.label) + " degree " + std::to_string(p) + " at " + std::to_string(x));
        RationalCurve low, high;
        ASSERT_TRUE(c.splitAt(x, low, high));
        // A piece cut off at the very end of the domain has fewer than p + 1 points.
        EXPECT_EQ(curveIsWellFormed(low), x > lo || p == 0);
        EXPECT_EQ(curveIsWellFormed(high), x < hi || p == 0);
        // Both halves end in p + 1 copies of x, so the shared point is their end point.
        for (int i = 0; i <= p; i++) {
          EXPECT_EQ(low.knots[size_t(low.lastKnot - i)], x);
          EXPECT_EQ(high.knots[size_t(i)], x);
        }
        if (p > 0) {
          const HomogeneousPoint &a = low.points.back(), &b = high.points.front();
          EXPECT_EQ(a.x, b.x);
          EXPECT_EQ(a.w, b.w);
          EXPECT_LT(distance(divided(a), curveAt(c, x)), bound);
        }
        for (int i = 0; i < 20; i++) {
          const double tl = within(rng, lo, x), th = within(rng, x, hi);
          if (x > lo) EXPECT_LT(distance(curveAt(low, tl), curveAt(c, tl)), bound) << tl;
          if (x < hi) EXPECT_LT(distance(curveAt(high, th), curveAt(c, th)), bound) << th;
        }
      }
    }
}

TEST(RationalCurve, SplitCountsAndRefusals) {
  std::mt19937 rng(5);
  // A clamped cubic split at a simple knot inserts p - 1 times: the low
  // knots are U[0 .. k - 1] then four copies of x.
  RationalCurve c = randomCurve(rng, 3, 6, KnotKind::clamped);  // knots 0 0 0 0 1 2 3 3 3 3
  RationalCurve low, high;
  ASSERT_TRUE(c.splitAt(1.0, low, high));
  EXPECT_EQ(low.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(high.knots, (std::vector<double>{1, 1, 1, 1, 2, 3, 3, 3, 3}));
  EXPECT_EQ(low.pointCount + high.pointCount, 6 + 2 + 1);  // two new points, one shared

  // Degree 0: no insertion, P[0 .. k] below and P[k .. n] above.
  RationalCurve steps = randomCurve(rng, 0, 4, KnotKind::clamped);  // knots 0 1 2 3 4
  ASSERT_TRUE(steps.splitAt(1.5, low, high));
  EXPECT_EQ(low.pointCount, 2);
  EXPECT_EQ(high.pointCount, 3);
  EXPECT_EQ(low.points[1].x, steps.points[1].x);
  EXPECT_EQ(high.points[0].x, steps.points[1].x);

  // Outside the valid domain, or a curve whose counts disagree: refused, outputs untouched.
  RationalCurve uniform = randomCurve(rng, 2, 5, KnotKind::uniform);  // valid domain [2, 5]
  const std::vector<double> before = low.knots;
  for (double x : {1.0, 5.5, std::numeric_limits<double>::quiet_NaN()}) EXPECT_FALSE(uniform.splitAt(x, low, high));
  uniform.lastKnot++;
  EXPECT_FALSE(uniform.splitAt(3, low, high));
  EXPECT_EQ(low.knots, before);
}

TEST(SurfacePatch, PointsAgreeWithTheBasisSum) {
  std::mt19937 rng(13);
  for (const KnotCase& uk : knotCases)
    for (const KnotCase& vk : knotCases)
      for (int p = 1; p <= 4; p++) {
        const int q = 5 - p;
        SCOPED_TRACE(std::string(uk.label) + " x " + vk.label + " degrees " + std::to_string(p) + ", " +
                     std::to_string(q));
        EvaluatedPatch e(randomPatch(rng, p, q, p + 3, q + 2, uk.kind, vk.kind));
        ASSERT_TRUE(e.built);
        const PatchDomain d = patchDomain(e.patch);
        for (int i = 0; i < 40; i++) {
          const double u = within(rng, d.uMin, d.uMax), v = within(rng, d.vMin, d.vMax);
          EXPECT_LT(distance(e.at(u, v), referenceAt(e.patch, u, v)), tight) << u << ", " << v;
        }
        // On interior knots of both directions.
        const double u = e.patch.uKnots[size_t(p + 1)], v = e.patch.vKnots[size_t(q + 1)];
        EXPECT_LT(distance(e.at(u, v), referenceAt(e.patch, u, v)), tight);
      }
}

TEST(SurfacePatch, ClampedCornersAreTheCornerPoints) {
  std::mt19937 rng(17);
  EvaluatedPatch e(randomPatch(rng, 3, 2, 5, 4, KnotKind::clamped, KnotKind::clamped));
  ASSERT_TRUE(e.built);
  const PatchDomain d = patchDomain(e.patch);
  struct Corner {
    double u, v;
    int i, j;
  };
  for (const Corner& c : {Corner{d.uMin, d.vMin, 0, 0}, Corner{d.uMin, d.vMax, 0, 3}, Corner{d.uMax, d.vMin, 4, 0},
                          Corner{d.uMax, d.vMax, 4, 3}}) {
    const HomogeneousPoint h = evaluateSurfacePoint(e.evaluator, c.u, c.v), &cv = e.patch.at(c.i, c.j);
    EXPECT_EQ(h.x, cv.x);
    EXPECT_EQ(h.y, cv.y);
    EXPECT_EQ(h.z, cv.z);
    EXPECT_EQ(h.w, cv.w);
  }
}

TEST(SurfacePatch, SplitsClampsAndHalvesKeepTheSurface) {
  std::mt19937 rng(19);
  auto sameOver = [&](EvaluatedPatch& part, EvaluatedPatch& whole) {
    ASSERT_TRUE(part.built);
    const PatchDomain d = patchDomain(part.patch);
    for (int i = 0; i < 30; i++) {
      const double u = within(rng, d.uMin, d.uMax), v = within(rng, d.vMin, d.vMax);
      EXPECT_LT(distance(part.at(u, v), whole.at(u, v)), tight) << u << ", " << v;
    }
  };
  for (int p = 1; p <= 3; p++) {
    SCOPED_TRACE("degree " + std::to_string(p));
    // Uniform in both directions: the clamps give the same surface over [p, n] with clamped knots.
    EvaluatedPatch uniform(randomPatch(rng, p, p, p + 4, p + 3, KnotKind::uniform, KnotKind::uniform));
    SurfacePatch clamped = uniform.patch;
    ASSERT_TRUE(clampPatchU(clamped, clamped));
    ASSERT_TRUE(clampPatchV(clamped, clamped));
    const PatchDomain d = patchDomain(clamped), u0 = patchDomain(uniform.patch);
    EXPECT_EQ(d.uMin, p);
    EXPECT_EQ(d.uMax, p + 4);
    EXPECT_EQ(d.vMax, p + 3);
    for (int i = 0; i <= p; i++) {
      EXPECT_EQ(clamped.uKnots[size_t(i)], u0.uMin);
      EXPECT_EQ(clamped.uKnots[size_t(clamped.lastUKnot - i)], u0.uMax);
      EXPECT_EQ(clamped.vKnots[size_t(clamped.lastVKnot - i)], u0.vMax);
    }
    EXPECT_EQ(clamped.lastRow, uniform.patch.lastRow);  // the clamp adds as many points as it cuts off
    EvaluatedPatch c(clamped);
    sameOver(c, uniform);

    // Halves cut at the middle of the own domain; each half is the surface there.
    SurfacePatch low, high;
    ASSERT_TRUE(c.patch.halveAlongV(low, high));
    EXPECT_EQ(patchDomain(low).vMax, (d.vMin + d.vMax) * 0.5);
    EXPECT_EQ(patchDomain(high).vMin, (d.vMin + d.vMax) * 0.5);
    EXPECT_EQ(low.uKnots, c.patch.uKnots);
    EXPECT_EQ(low.lastRow, c.patch.lastRow);
    EvaluatedPatch lowV(low), highV(high);
    sameOver(lowV, c);
    sameOver(highV, c);
    ASSERT_TRUE(c.patch.halveAlongU(low, high));
    EXPECT_EQ(patchDomain(low).uMax, (d.uMin + d.uMax) * 0.5);
    EXPECT_EQ(patchDomain(high).uMin, (d.uMin + d.uMax) * 0.5);
    EXPECT_EQ(high.vKnots, c.patch.vKnots);
    EvaluatedPatch lowU(low), highU(high);
    sameOver(lowU, c);
    sameOver(highU, c);

    // A split at an existing knot of explicit, repeated knots.
    EvaluatedPatch multiple(randomPatch(rng, p, p, p + 5, p + 4, KnotKind::explicitMultiple, KnotKind::clamped));
    ASSERT_TRUE(multiple.patch.splitAlongU(multiple.patch.uKnots[size_t(p + 1)], low, high));
    EvaluatedPatch lowK(low), highK(high);
    sameOver(lowK, multiple);
    sameOver(highK, multiple);
  }
}

TEST(SurfaceDerivatives, ExactConics) {
  // 10^4 random (u, v) over the cylinder and the sphere: radius 1, the
  // derivatives those of central differences of positions, the normal radial.
  struct Conic {
    const char* label;
    SurfacePatch patch;
    bool sphere;
  };
  const Conic conics[] = {{"cylinder", unitCylinder(), false}, {"sphere", unitSphere(), true}};
  std::mt19937 rng(23);
  const double h = 1e-5;
  for (const Conic& conic : conics) {
    SCOPED_TRACE(conic.label);
    EvaluatedPatch e(conic.patch);
    ASSERT_TRUE(e.built);
    auto awayFromKnots = [&](const std::vector<double>& knots, double lo, double hi) {
      for (;;) {
        const double t = within(rng, lo + 2 * h, hi - 2 * h);
        bool near = false;
        for (double k : knots) near = near || std::fabs(t - k) < 2 * h;
        if (!near) return t;
      }
    };
    double worstRadius = 0, worstDerivative = 0, worstCosine = 1;
    for (int i = 0; i < 10000; i++) {
      const double u = awayFromKnots(e.patch.uKnots, 0, 1), v = awayFromKnots(e.patch.vKnots, 0, 1);
      const Point3 p = e.at(u, v);
      const double radius = conic.sphere ? std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) : std::hypot(p.x, p.y);
      worstRadius = std::max(worstRadius, std::fabs(radius - 1));
      Vector normal, du, dv;
      evaluateSurfaceDerivatives(e.evaluator, u, v, normal, du, dv);
      const Point3 fu0 = e.at(u - h, v), fu1 = e.at(u + h, v), fv0 = e.at(u, v - h), fv1 = e.at(u, v + h);
      const Point3 cu{(fu1.x - fu0.x) / (2 * h), (fu1.y - fu0.y) / (2 * h), (fu1.z - fu0.z) / (2 * h)};
      const Point3 cv{(fv1.x - fv0.x) / (2 * h), (fv1.y - fv0.y) / (2 * h), (fv1.z - fv0.z) / (2 * h)};
      for (const auto& [d, c] : {std::pair{du, cu}, std::pair{dv, cv}}) {
        const Point3 a{d.x, d.y, d.z};
        const double size = std::max(1.0, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
        worstDerivative = std::max(worstDerivative, distance(a, c) / size);
      }
      const Point3 radial = conic.sphere ? p : Point3{p.x, p.y, 0};
      const double nl = std::sqrt(double(normal.x) * normal.x + double(normal.y) * normal.y +
                                  double(normal.z) * normal.z);
      const double rl = std::sqrt(radial.x * radial.x + radial.y * radial.y + radial.z * radial.z);
      const double cosine = (normal.x * radial.x + normal.y * radial.y + normal.z * radial.z) / (nl * rl);
      // Outward or inward by the orientation of the patch: radial either way.
      // Within 0.01 of the sphere's poles ∂S/∂u (about the axis) shrinks to
      // where the single-precision quotient rule loses the 1e-9.
      if (!conic.sphere || std::hypot(p.x, p.y) > 0.01) worstCosine = std::min(worstCosine, std::fabs(cosine));
    }
    EXPECT_LT(worstRadius, tight);
    EXPECT_LT(worstDerivative, 1e-6);
    EXPECT_GT(worstCosine, 1 - 1e-9);
  }
}

TEST(SurfaceMath, WorkedValues) {
  auto near = [](const Vector& a, const Vector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
  };
  // (0,0,0), (1,0,0), (0,1,0), (1,1,0) at (u, v) = (0,0), (1,0), (0,1), (1,1), weights 1.
  auto bilinear = [](bool swapped) {
    SurfacePatch s;
    allocatePatch(s, 1, 1, 2, 2, false, false);
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) s.at(i, j) = swapped ? HomogeneousPoint{double(j), double(i), 0, 1}
                                                       : HomogeneousPoint{double(i), double(j), 0, 1};
    return s;
  };
  auto cubicOrQuadratic = [&](int p) {
    RationalCurve c;
    c.resize(p, p + 1);
    for (int i = 0; i <= p; i++) c.points[size_t(i)] = {double(i * i), double(i), 1.0 - i, 1.0 + i};
    for (int i = 0; i <= p; i++) c.knots[size_t(i)] = 0, c.knots[size_t(p + 1 + i)] = 1;
    RationalCurve d;
    derivativeCurve(c, d);
    EXPECT_EQ(d.degree, p - 1);
    EXPECT_EQ(d.pointCount, p);
    std::vector<double> knots(size_t(2 * p), 0.0);
    std::fill(knots.begin() + p, knots.end(), 1.0);
    EXPECT_EQ(d.knots, knots);
    for (int i = 0; i < p; i++) {
      EXPECT_EQ(d.points[size_t(i)].x, p * (c.points[size_t(i + 1)].x - c.points[size_t(i)].x));
      EXPECT_EQ(d.points[size_t(i)].w, p * (c.points[size_t(i + 1)].w - c.points[size_t(i)].w));
    }
  };
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"pixel error of a chord 10 away, fov 1, 1000 wide",
       [] {
         TeskFrameData view;
         view.fov = 1;
         view.output.imgWidth = 1000;
         ProjectedPixelLengthEvaluator pixels(view);
         EXPECT_NEAR(pixels.error(Vector(-1, 0, 10), Vector(1, 0, 10), Vector(0, 1, 10)), 99.99997, 1e-4);
         EXPECT_NEAR(1 / (10 * std::tan(0.001)), 99.99997, 1e-4);
         // A midpoint at the camera: infinite, so the cell keeps being split.
         EXPECT_TRUE(std::isinf(pixels.error(Vector(-1, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0))));
       }},
      {"allocate(3, 5, false)",
       [] {
         TrimWorkCurve c;
         EXPECT_EQ(c.allocate(3, 5, false), 9);
         EXPECT_EQ(c.knots, (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
         EXPECT_EQ(c.domain().lo, 0);
         EXPECT_EQ(c.domain().hi, 2);
         EXPECT_EQ(c.cvs.size(), 5u);
         EXPECT_EQ(c.lastControl, 4);
       }},
      {"allocate(3, 5, true)",
       [] {
         TrimWorkCurve c;
         EXPECT_EQ(c.allocate(3, 5, true), 9);
         EXPECT_EQ(c.knots, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
         EXPECT_EQ(c.domain().lo, 3);
         EXPECT_EQ(c.domain().hi, 5);
         EXPECT_EQ(c.allocate(-1, 5, true), 0);  // a bad shape writes nothing
         EXPECT_TRUE(c.knots.empty());
       }},
      {"patch knots of (3, 5) and its domain",
       [] {
         SurfacePatch s;
         ASSERT_TRUE(allocatePatch(s, 3, 3, 5, 5, false, true));
         EXPECT_EQ(s.uKnots, (std::vector<double>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
         EXPECT_EQ(s.vKnots, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
         const PatchDomain d = patchDomain(s);
         EXPECT_EQ(d.vMin, 3);
         EXPECT_EQ(d.vMax, 5);
         EXPECT_EQ(d.uMin, 0);
         EXPECT_EQ(d.uMax, 2);
       }},
      {"bilinear patch derivatives",
       [&] {
         for (bool swapped : {false, true}) {
           EvaluatedPatch e(bilinear(swapped));
           ASSERT_TRUE(e.built);
           for (auto [u, v] : {std::pair{0.25, 0.5}, std::pair{0.7, 0.1}, std::pair{0.0, 0.0}, std::pair{1.0, 1.0}}) {
             Vector n, du, dv;
             evaluateSurfaceDerivatives(e.evaluator, u, v, n, du, dv);
             // Swapping u and v swaps the derivatives and reverses the normal.
             near(du, swapped ? Vector(0, 1, 0) : Vector(1, 0, 0));
             near(dv, swapped ? Vector(1, 0, 0) : Vector(0, 1, 0));
             near(n, swapped ? Vector(0, 0, -1) : Vector(0, 0, 1));
           }
         }
       }},
      {"derivative curve of a cubic", [&] { cubicOrQuadratic(3); }},
      {"derivative curve of a quadratic", [&] { cubicOrQuadratic(2); }},
      {"checkOrReport",
       [] {
         ::testing::internal::CaptureStdout();
         EXPECT_TRUE(checkOrReport(true, "fine"));
         EXPECT_FALSE(checkOrReport(false, ""));
         EXPECT_EQ(::testing::internal::GetCapturedStdout(), "FAIL: \n");
       }},
  };
  for (const auto& [label, check] : cases) {
    SCOPED_TRACE(label);
    check();
  }
}

TEST(SurfaceMath, TrimPointsMapThroughTheSurface) {
  // A trim point of weight 2 maps to the surface point at half its stored
  // coordinates (x holds v, y u); the error is the pixel evaluator's.
  std::mt19937 rng(29);
  EvaluatedPatch e(randomPatch(rng, 2, 3, 4, 5, KnotKind::clamped, KnotKind::clamped));
  ASSERT_TRUE(e.built);
  TeskFrameData view;
  ProjectedPixelLengthEvaluator pixels(view);
  TrimsFlatnessEvaluator trims;
  trims.bind(&e.patch, &e.evaluator, &pixels);
  Vector out;
  trims.map(out, TrimVertex{1.2f, 0.8f, 2.0f});
  const Point3 expected = e.at(0.4, 0.6);
  EXPECT_NEAR(out.x, expected.x, 1e-6);
  EXPECT_NEAR(out.y, expected.y, 1e-6);
  EXPECT_NEAR(out.z, expected.z, 1e-6);
  const Vector a(0, 0, 5), b(1, 0, 5), c(0.5f, 0.2f, 5);
  EXPECT_EQ(trims.error(a, b, c), pixels.error(a, b, c));
}

TEST(SurfaceMath, MalformedPatchesAreRefused) {
  // Each case breaks one rule of a sound cubic 5 x 4 patch; the evaluator
  // built from it answers failure and keeps nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::mt19937 rng(31);
  const SurfacePatch sound = randomPatch(rng, 3, 3, 5, 4, KnotKind::clamped, KnotKind::clamped);
  const std::pair<const char*, std::function<void(SurfacePatch&)>> cases[] = {
      {"no rows", [](SurfacePatch& s) { s.rows.clear(), s.lastRow = -1, s.lastUKnot = s.uDegree - 1 + 1; }},
      {"no columns", [](SurfacePatch& s) { for (auto& r : s.rows) r.clear(); s.lastColumn = -1; }},
      {"negative degree", [](SurfacePatch& s) { s.vDegree = -1, s.lastVKnot = 3; }},
      {"fewer rows than degree + 1", [](SurfacePatch& s) { s.uDegree = 5, s.lastUKnot = 10; s.uKnots.resize(11); }},
      {"a row shorter than the others", [](SurfacePatch& s) { s.rows[2].pop_back(); }},
      {"fewer knots than the counts", [](SurfacePatch& s) { s.vKnots.pop_back(); }},
      {"decreasing knots", [](SurfacePatch& s) { s.uKnots[5] = 0.5; }},
      {"a knot not a number", [=](SurfacePatch& s) { s.vKnots[4] = nan; }},
      {"an infinite knot", [=](SurfacePatch& s) { s.vKnots.back() = inf; }},
      {"a weight not a number", [=](SurfacePatch& s) { s.at(1, 1).w = nan; }},
      {"an infinite control point", [=](SurfacePatch& s) { s.at(4, 3).y = -inf; }},
  };
  for (const auto& [label, breakIt] : cases) {
    SCOPED_TRACE(label);
    SurfacePatch bad = sound;
    breakIt(bad);
    SurfaceEvaluator e;
    EXPECT_FALSE(buildSurfaceEvaluator(bad, e));
    EXPECT_TRUE(e.rowCurves.empty() && e.duColumns.empty() && e.dvRows.empty() && e.uAxis.knots.empty());
    SurfacePatch low, high;
    EXPECT_FALSE(bad.halveAlongU(low, high));
    EXPECT_FALSE(clampPatchV(bad, low));
    EXPECT_EQ(low.lastRow, -1);
  }
  SurfaceEvaluator e;
  EXPECT_TRUE(buildSurfaceEvaluator(sound, e));

  // Shapes allocatePatch refuses, leaving the patch as it was.
  struct Shape {
    const char* label;
    int p, q, nU, nV;
  };
  const Shape shapes[] = {{"no rows", 1, 1, 0, 2},          {"no columns", 1, 1, 2, 0},
                          {"negative degree", -1, 1, 2, 2}, {"degree 10^6 over 3 points", 1000000, 1, 3, 2},
                          {"knot count beyond int", 1, std::numeric_limits<int>::max() - 1, 2,
                           std::numeric_limits<int>::max()}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.label);
    SurfacePatch patch = sound;
    EXPECT_FALSE(allocatePatch(patch, s.p, s.q, s.nU, s.nV, false, false));
    EXPECT_EQ(patch.lastRow, 4);
    EXPECT_EQ(patch.uKnots, sound.uKnots);
  }
}

TEST(SurfaceMath, PixelErrorFromTheFrameView) {
  // The frame data as tesk-render fills it from a RenderView: the camera's
  // transform offset is the view position, fov horizontal, the image width.
  TeskFrameData frame;
  frame.camToWorld = TraceTransform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint(3, -2, 7));
  frame.cameraView.position = frame.camToWorld.offs;
  frame.fov = 0.5f;
  frame.output.imgWidth = 320;
  ProjectedPixelLengthEvaluator pixels(frame);
  // A sagitta of 0.1 at 20 units from the camera, along -z.
  const Vector a(2, -2, -13), b(4, -2, -13), c(3, -1.9f, -13);
  const double pixel = 20 * std::tan(0.5 / 320);  // the width of one pixel there
  EXPECT_NEAR(pixels.error(a, b, c), 0.1 / pixel, 1e-3);
  // Moving the camera away doubles the distance and halves the error.
  frame.cameraView.position = TracePoint(3, -2, 27);
  EXPECT_NEAR(pixels.error(a, b, c), 0.1 / (2 * pixel), 1e-3);
}
