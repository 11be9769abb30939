/*
 * Builds, checks and cuts patches. A cut is done curve by curve: rows are split for a cut along v,
 * columns for one along u, and the pieces are put back together as two patches that both keep the
 * uncut direction's knots. Halving and clamping take their cut values from the valid domain and go
 * through the same splits. Results are built in local patches and moved out at the end, so a cut
 * that fails leaves its outputs as they were.
 */
#include "geometry/nurbs/SurfacePatch.h"

#include "geometry/nurbs/KnotVector.h"

#include <climits>
#include <cmath>

namespace TUtils {

namespace {

// Finiteness is tested before order because a comparison with NaN is false and would let it pass.
// Equal neighbours are allowed; an empty list passes too, so the caller checks the size itself.
bool knotsAreSound(const std::vector<double>& knots) {
  for (size_t i = 0; i < knots.size(); i++)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  return true;
}

bool pointIsFinite(const HomogeneousPoint& h) {
  return std::isfinite(h.x) && std::isfinite(h.y) && std::isfinite(h.z) && std::isfinite(h.w);
}

// One direction of a patch split: `count` curves (rows along v, or columns
// along u) are cut at x, and `store` puts point k of curve c into its output.
template <class Extract, class Allocate, class Store>
bool splitCurves(int count, double x, Extract&& extract, Allocate&& allocate, Store&& store) {
  RationalCurve curve, low, high;
  for (int c = 0; c < count; c++) {
    extract(c, curve);
    if (!curve.splitAt(x, low, high)) return false;
    // The curves of one direction share degree, knots and x, so the piece sizes and knots of the
    // first serve for the rest. This must run before store, which writes into the arrays sized
    // here.
    if (c == 0) allocate(low, high);
    store(c, low, high);
  }
  return true;
}

// Sizes a split's output for nU rows of nV points. A piece cut off at the
// very end of a clamped domain has fewer points than degree + 1: it is kept
// (not well formed, so every later operation refuses it) to be discarded.
void shapePatch(SurfacePatch& s, int uDegree, int vDegree, int nU, int nV) {
  s.uDegree = uDegree;
  s.vDegree = vDegree;
  s.lastRow = nU - 1;
  s.lastColumn = nV - 1;
  s.lastUKnot = uDegree + nU;
  s.lastVKnot = vDegree + nV;
  s.rows.assign(size_t(nU), std::vector<HomogeneousPoint>(size_t(nV)));
}

}  // namespace

void SurfacePatch::clear() { *this = SurfacePatch(); }

void SurfacePatch::rowCurve(int i, RationalCurve& curve) const {
  curve.resize(vDegree, lastColumn + 1);
  curve.points = rows[size_t(i)];
  curve.knots = vKnots;
}

void SurfacePatch::columnCurve(int j, RationalCurve& curve) const {
  curve.resize(uDegree, lastRow + 1);
  for (int i = 0; i <= lastRow; i++) curve.points[size_t(i)] = at(i, j);
  curve.knots = uKnots;
}

// The INT_MAX tests keep degree + points + 1, the knot count, within int. The counts are known to
// be positive by then, so the subtraction cannot overflow.
bool patchShapeIsValid(int uDegree, int vDegree, int nU, int nV) {
  return nU > 0 && nV > 0 && uDegree >= 0 && vDegree >= 0 && nU >= uDegree + 1 && nV >= vDegree + 1 &&
         uDegree < INT_MAX - nU && vDegree < INT_MAX - nV;
}

bool patchIsWellFormed(const SurfacePatch& p) {
  const int nU = p.lastRow + 1, nV = p.lastColumn + 1;
  // The shape test comes first: it rules out negative counts, which the size_t casts below would
  // turn into huge sizes.
  if (!patchShapeIsValid(p.uDegree, p.vDegree, nU, nV)) return false;
  if (p.lastUKnot != p.uDegree + nU || p.lastVKnot != p.vDegree + nV) return false;
  if (p.uKnots.size() != size_t(p.lastUKnot) + 1 || p.vKnots.size() != size_t(p.lastVKnot) + 1) return false;
  if (!knotsAreSound(p.uKnots) || !knotsAreSound(p.vKnots)) return false;
  if (p.rows.size() != size_t(nU)) return false;
  for (const std::vector<HomogeneousPoint>& row : p.rows) {
    if (row.size() != size_t(nV)) return false;
    for (const HomogeneousPoint& h : row)
      if (!pointIsFinite(h)) return false;
  }
  return true;
}

bool allocatePatch(SurfacePatch& patch, int uDegree, int vDegree, int nU, int nV, bool uniformU, bool uniformV) {
  // Checked before clear(), so that a refused shape leaves the old patch in place.
  if (!patchShapeIsValid(uDegree, vDegree, nU, nV)) return false;
  patch.clear();
  patch.uDegree = uDegree;
  patch.vDegree = vDegree;
  patch.lastRow = nU - 1;
  patch.lastColumn = nV - 1;
  patch.lastUKnot = uDegree + nU;
  patch.lastVKnot = vDegree + nV;
  patch.rows.assign(size_t(nU), std::vector<HomogeneousPoint>(size_t(nV)));
  patch.uKnots.resize(size_t(patch.lastUKnot) + 1);
  patch.vKnots.resize(size_t(patch.lastVKnot) + 1);
  // Fills the array just sized: degree 3 with 5 rows gives lastUKnot 8, so room for 9 knots.
  generateKnots(patch.uKnots.data(), uDegree, nU, uniformU);
  generateKnots(patch.vKnots.data(), vDegree, nV, uniformV);
  return true;
}

// Nothing is checked here, so the patch must be well formed. With degree 2 and 4 columns lastVKnot
// is 6, and v runs from vKnots[2] to vKnots[4].
PatchDomain patchDomain(const SurfacePatch& p) {
  return {p.vKnots[size_t(p.vDegree)], p.vKnots[size_t(p.lastVKnot - p.vDegree)], p.uKnots[size_t(p.uDegree)],
          p.uKnots[size_t(p.lastUKnot - p.uDegree)]};
}

bool SurfacePatch::splitAlongV(double x, SurfacePatch& low, SurfacePatch& high) const {
  if (!patchIsWellFormed(*this)) return false;
  SurfacePatch lo, hi;
  const bool ok = splitCurves(
      lastRow + 1, x, [&](int i, RationalCurve& c) { rowCurve(i, c); },
      [&](const RationalCurve& l, const RationalCurve& h) {
        shapePatch(lo, uDegree, vDegree, lastRow + 1, l.pointCount);
        shapePatch(hi, uDegree, vDegree, lastRow + 1, h.pointCount);
        lo.vKnots = l.knots;
        hi.vKnots = h.knots;
      },
      [&](int i, RationalCurve& l, RationalCurve& h) {
        lo.rows[size_t(i)] = std::move(l.points);
        hi.rows[size_t(i)] = std::move(h.points);
      });
  if (!ok) return false;
  // Copied before low is assigned, so low or high may be this patch.
  lo.uKnots = hi.uKnots = uKnots;
  low = std::move(lo);
  high = std::move(hi);
  return true;
}

bool SurfacePatch::splitAlongU(double x, SurfacePatch& low, SurfacePatch& high) const {
  if (!patchIsWellFormed(*this)) return false;
  SurfacePatch lo, hi;
  const bool ok = splitCurves(
      lastColumn + 1, x, [&](int j, RationalCurve& c) { columnCurve(j, c); },
      [&](const RationalCurve& l, const RationalCurve& h) {
        shapePatch(lo, uDegree, vDegree, l.pointCount, lastColumn + 1);
        shapePatch(hi, uDegree, vDegree, h.pointCount, lastColumn + 1);
        lo.uKnots = l.knots;
        hi.uKnots = h.knots;
      },
      [&](int j, RationalCurve& l, RationalCurve& h) {
        // A column has one point in each row, so points are copied singly; splitAlongV can move a
        // whole row instead.
        for (int k = 0; k < l.pointCount; k++) lo.at(k, j) = l.point(k);
        for (int k = 0; k < h.pointCount; k++) hi.at(k, j) = h.point(k);
      });
  if (!ok) return false;
  lo.vKnots = hi.vKnots = vKnots;
  low = std::move(lo);
  high = std::move(hi);
  return true;
}

bool SurfacePatch::halveAlongV(SurfacePatch& low, SurfacePatch& high) const {
  if (!patchIsWellFormed(*this)) return false;
  const PatchDomain d = patchDomain(*this);
  return splitAlongV((d.vMin + d.vMax) * 0.5, low, high);
}

bool SurfacePatch::halveAlongU(SurfacePatch& low, SurfacePatch& high) const {
  if (!patchIsWellFormed(*this)) return false;
  const PatchDomain d = patchDomain(*this);
  return splitAlongU((d.uMin + d.uMax) * 0.5, low, high);
}

namespace {

using SplitAlong = bool (SurfacePatch::*)(double, SurfacePatch&, SurfacePatch&) const;

// Cuts off what lies below lo and above hi in one direction.
bool clampAlong(const SurfacePatch& source, SurfacePatch& destination, SplitAlong split, double lo, double hi) {
  // The first cut drops the part below lo; the second, made on what remains, drops the part above
  // hi. With degree 2 and knots 0, 1, 2 up to 6 the cuts fall at 2 and 4. destination is written
  // last, so it may be the source.
  SurfacePatch below, upper, inside, remainder;
  if (!(source.*split)(lo, below, upper) || !(upper.*split)(hi, inside, remainder)) return false;
  destination = std::move(inside);
  return true;
}

}  // namespace

bool clampPatchU(const SurfacePatch& source, SurfacePatch& destination) {
  if (!patchIsWellFormed(source)) return false;
  const PatchDomain d = patchDomain(source);
  return clampAlong(source, destination, &SurfacePatch::splitAlongU, d.uMin, d.uMax);
}

bool clampPatchV(const SurfacePatch& source, SurfacePatch& destination) {
  if (!patchIsWellFormed(source)) return false;
  const PatchDomain d = patchDomain(source);
  return clampAlong(source, destination, &SurfacePatch::splitAlongV, d.vMin, d.vMax);
}

}  // namespace TUtils
