// Points and first derivatives of random rational patches (degrees 1 to 5,
// clamped, uniform and explicit knots with repeated interior knots) against
// OCCT's Geom_BSplineSurface::D1, an independent implementation.
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "geometry/nurbs/tests/OcctSurface.h"
#include "geometry/nurbs/tests/SurfaceTestKit.h"

#include <gtest/gtest.h>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Evaluates the same random rational patch through the evaluator built from it and through OCCT,
// and bounds the worst disagreement over 100 parameters per patch. One seeded generator supplies
// the control points, the knots and then the parameters, so adding or moving a draw changes every
// later patch. Differences are taken relative to the length of OCCT's vector, but absolutely when
// that length is below 1, so a short derivative cannot blow up the ratio.
double relativeError(const gp_XYZ& ours, const gp_XYZ& theirs) {
  return (ours - theirs).Modulus() / std::max(1.0, theirs.Modulus());
}

}  // namespace

TEST(SurfaceOcct, PointsAndDerivativesAgree) {
  std::mt19937 rng(37);
  const std::pair<const char*, KnotKind> kinds[] = {
      {"clamped", KnotKind::clamped}, {"uniform", KnotKind::uniform}, {"multiple", KnotKind::explicitMultiple}};
  for (const auto& [label, kind] : kinds)
    for (int p = 1; p <= 5; p++)
      for (int q = 1; q <= 5; q += 2) {
        SCOPED_TRACE(std::string(label) + " degrees " + std::to_string(p) + ", " + std::to_string(q));
        // p + 4 and q + 3 points leave count - degree - 1 interior knots, three along u and two
        // along v, which lets the explicit kind repeat one when the degree is above 1.
        const SurfacePatch patch = randomPatch(rng, p, q, p + 4, q + 3, kind, kind);
        SurfaceEvaluator e;
        ASSERT_TRUE(buildSurfaceEvaluator(patch, e));
        const Handle(Geom_BSplineSurface) occt = occtSurface(patch);
        const PatchDomain d = patchDomain(patch);
        double worstPoint = 0, worstDerivative = 0, worstFloat = 0;
        for (int i = 0; i < 100; i++) {
          const double u = within(rng, d.uMin, d.uMax), v = within(rng, d.vMin, d.vMax);
          gp_Pnt P;
          gp_Vec Du, Dv;
          occt->D1(u, v, P, Du, Dv);
          const WeightedDerivatives h = evaluateWeightedDerivatives(e, u, v);
          const gp_XYZ S(h.point.x / h.point.w, h.point.y / h.point.w, h.point.z / h.point.w);
          // The quotient rule in double: (dH - S dw) / w.
          const gp_XYZ du = (gp_XYZ(h.du.x, h.du.y, h.du.z) - S * h.du.w) / h.point.w;
          const gp_XYZ dv = (gp_XYZ(h.dv.x, h.dv.y, h.dv.z) - S * h.dv.w) / h.point.w;
          worstPoint = std::max(worstPoint, relativeError(S, P.XYZ()));
          worstDerivative = std::max({worstDerivative, relativeError(du, Du.XYZ()), relativeError(dv, Dv.XYZ())});
          // The single-precision outputs the hit set-up reads.
          Vector n, fu, fv;
          evaluateSurfaceDerivatives(e, u, v, n, fu, fv);
          worstFloat = std::max({worstFloat, relativeError(gp_XYZ(fu.x, fu.y, fu.z), Du.XYZ()),
                                 relativeError(gp_XYZ(fv.x, fv.y, fv.z), Dv.XYZ())});
        }
        EXPECT_LT(worstPoint, 1e-10);
        EXPECT_LT(worstDerivative, 1e-10);
        // Single precision alone rounds at about 6e-8 relative, so these outputs get a wider bound
        // than the double results above.
        EXPECT_LT(worstFloat, 1e-5);
      }
}
