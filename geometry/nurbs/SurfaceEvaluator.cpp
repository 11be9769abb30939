/*
 * Evaluates points, first derivatives and normals of a NURBS surface by reducing each to curve
 * evaluations followed by one de Boor pass across the resulting points. buildSurfaceEvaluator must
 * succeed first, as the evaluation functions read knots and curves without checking that there are
 * any. Each pass stores the fixed parameter in its axis and then reaches the curves through the
 * axis's owner, so evaluating changes the evaluator.
 */
#include "geometry/nurbs/SurfaceEvaluator.h"

#include "geometry/nurbs/KnotVector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TUtils {

SurfaceEvaluator::SurfaceEvaluator() { uAxis.owner = vAxis.owner = uAxisForDv.owner = this; }

void SurfaceEvaluator::clear() {
  rowCurves = {};
  dvRows = {};
  duColumns = {};
  for (EvaluatorAxis* a : {&uAxis, &vAxis, &uAxisForDv}) {
    *a = EvaluatorAxis();
    // Assigning a fresh axis also cleared its owner, without which no curves can be reached.
    a->owner = this;
  }
}

bool allocateAxis(EvaluatorAxis& axis, int degree, int count, bool uniform) {
  if (!patchShapeIsValid(degree, 0, count, 1)) return false;
  axis.lastPoint = count - 1;
  // For degree 3 and 4 points the last knot index is 7, which makes 8 knots.
  axis.lastKnot = degree + count;
  axis.degree = degree;
  axis.knots.assign(size_t(axis.lastKnot) + 1, 0.0);
  generateKnots(axis.knots.data(), degree, count, uniform);
  return true;
}

bool buildSurfaceEvaluator(const SurfacePatch& patch, SurfaceEvaluator& e) {
  if (!patchIsWellFormed(patch)) return false;
  const int nU = patch.lastRow + 1, nV = patch.lastColumn + 1;
  allocateAxis(e.uAxis, patch.uDegree, nU, false);
  // Only the axis's counts and degree are kept from the allocation; the patch's own knots replace
  // the generated ones.
  e.uAxis.knots = patch.uKnots;
  e.rowCurves.assign(size_t(nU), RationalCurve());
  for (int i = 0; i < nU; i++) patch.rowCurve(i, e.rowCurves[size_t(i)]);
  RationalCurve curve;
  e.duColumns.assign(size_t(nV), RationalCurve());
  for (int j = 0; j < nV; j++) {
    // The column curve is needed only to derive from, so one scratch curve serves all columns.
    patch.columnCurve(j, curve);
    derivativeCurve(curve, e.duColumns[size_t(j)]);
  }
  e.dvRows.assign(size_t(nU), RationalCurve());
  // This differentiates the row curves, so they must already be filled.
  for (int i = 0; i < nU; i++) derivativeCurve(e.rowCurves[size_t(i)], e.dvRows[size_t(i)]);
  allocateAxis(e.vAxis, patch.vDegree, nV, false);
  e.vAxis.knots = patch.vKnots;
  allocateAxis(e.uAxisForDv, patch.uDegree, nU, false);
  e.uAxisForDv.knots = patch.uKnots;
  return true;
}

HomogeneousPoint deBoorAcrossCurves(const EvaluatorAxis& axis, std::vector<RationalCurve> SurfaceEvaluator::*curves,
                                    double t) {
  const std::vector<RationalCurve>& c = axis.owner->*curves;
  const double* K = axis.knots.data();
  const int p = axis.degree;
  // The span stays within [p, n], so only existing curves are read.
  const int lo = std::clamp(findKnotSpan(K, axis.lastKnot, t), p, axis.lastPoint);
  // On a knot, the highest curve of the span is not needed. Degree 0 keeps s at 0, since its
  // single point would otherwise be skipped.
  const int s = p > 0 && knotCoincides(K, lo, t) ? 1 : 0;
  DeBoorScratch scratch(p);
  HomogeneousPoint* d = scratch.data();
  // With p = 3 and lo = 5, curves 5, 4, 3 and 2 fill d[3] down to d[0]; with s = 1, curve 5 is
  // left out.
  for (int j = s; j <= p; j++) d[p - j] = evaluateCurvePoint(c[size_t(lo - j)], axis.otherParameter);
  return deBoorLevels(d, K, lo, p, s, t);
}

namespace {

// One de Boor pass across a curve family, with the first or the last curve
// alone at the ends of the axis's knots.
HomogeneousPoint acrossCurves(EvaluatorAxis& axis, std::vector<RationalCurve> SurfaceEvaluator::*curves, double t,
                              double other) {
  // This must be set before the pass, which reads it for every curve it evaluates.
  axis.otherParameter = other;
  const std::vector<RationalCurve>& c = axis.owner->*curves;
  // Parameters beyond the knots also end up here, so they are held at the border rather than
  // extrapolated.
  if (t <= axis.knots.front() + knotEps) return evaluateCurvePoint(c.front(), other);
  if (t >= axis.knots[size_t(axis.lastKnot)] - knotEps) return evaluateCurvePoint(c[size_t(axis.lastPoint)], other);
  return deBoorAcrossCurves(axis, curves, t);
}

// The quotient rule for S = H / w in single precision: (dH - S · dw) / w.
Vector rationalDerivative(const HomogeneousPoint& dH, const Vector& S, const HomogeneousPoint& H) {
  // For example, dH.x = 6, S.x = 2, dw = 1 and w = 2 give (6 - 2 * 1) / 2 = 2. The weight must not
  // be zero.
  const float dw = float(dH.w), w = float(H.w);
  return Vector((float(dH.x) - S.x * dw) / w, (float(dH.y) - S.y * dw) / w, (float(dH.z) - S.z * dw) / w);
}

}  // namespace

HomogeneousPoint evaluateSurfacePoint(SurfaceEvaluator& e, double u, double v) {
  return acrossCurves(e.uAxis, &SurfaceEvaluator::rowCurves, u, v);
}

WeightedDerivatives evaluateWeightedDerivatives(SurfaceEvaluator& e, double u, double v) {
  WeightedDerivatives r;
  // The roles swap for this derivative: the columns are evaluated at u and the pass across them
  // runs in v.
  r.du = acrossCurves(e.vAxis, &SurfaceEvaluator::duColumns, v, u);
  r.point = acrossCurves(e.uAxis, &SurfaceEvaluator::rowCurves, u, v);
  r.dv = acrossCurves(e.uAxisForDv, &SurfaceEvaluator::dvRows, u, v);
  return r;
}

void evaluateSurfaceDerivatives(SurfaceEvaluator& e, double u, double v, Vector& normal, Vector& dSdu,
                                Vector& dSdv) {
  const WeightedDerivatives h = evaluateWeightedDerivatives(e, u, v);
  // The quotient rule needs the point already divided by its weight.
  const Vector P = homogeneousToVectorDivided(h.point);
  const Vector du = rationalDerivative(h.du, P, h.point);
  const Vector dv = rationalDerivative(h.dv, P, h.point);
  // The order fixes the side the normal points to; swapping the factors would reverse it.
  const Vector n = crossf(du, dv);
  normal = n / n.length();  // not a number where the cross product vanishes (a pole)
  dSdu = du;
  dSdv = dv;
}

bool checkOrReport(bool condition, const char* text) {
  if (condition) return true;
  // A null text prints the label alone, as passing null to %s is undefined.
  std::printf("FAIL: %s\n", text ? text : "");
  return false;
}

}  // namespace TUtils
