// The tensor-product NURBS patch: control rows (row i holds the points of u
// index i, position j in a row the v index; a point is (x·w, y·w, z·w, w)),
// the degrees and both knot vectors. Partition cells carry one each; the
// operations here allocate a patch with generated knots, give its valid
// domain, and cut it exactly by knot insertion (split at a value, halve,
// clamp a uniform direction to its valid domain).
//
// A patch owns its arrays. Patches are plain values, not changed after set-up
// while shared; the operations may run on any thread for patches it owns.
#pragma once
#include "geometry/nurbs/RationalCurve.h"

#include <vector>

namespace TUtils {

struct SurfacePatch {
  std::vector<std::vector<HomogeneousPoint>> rows;  // lastRow + 1 rows of lastColumn + 1 points
  int uDegree = 0;
  int vDegree = 0;
  int lastRow = -1;
  int lastColumn = -1;
  int lastUKnot = -1;  // uDegree + rows
  int lastVKnot = -1;  // vDegree + columns
  std::vector<double> uKnots;
  std::vector<double> vKnots;

  // Frees the rows and both knot vectors; the counts go back to empty.
  void clear();
  HomogeneousPoint& at(int i, int j) { return rows[size_t(i)][size_t(j)]; }
  const HomogeneousPoint& at(int i, int j) const { return rows[size_t(i)][size_t(j)]; }

  // Row i as a curve along v, column j as a curve along u.
  void rowCurve(int i, RationalCurve& curve) const;
  void columnCurve(int j, RationalCurve& curve) const;

  // Cut at v = x (u = x): low covers the domain below x, high above; both
  // keep the other direction whole. False (outputs untouched) when the patch
  // is not well formed or x lies outside its valid domain in that direction.
  bool splitAlongV(double x, SurfacePatch& low, SurfacePatch& high) const;
  bool splitAlongU(double x, SurfacePatch& low, SurfacePatch& high) const;
  // The splits at the middle of the patch's own valid domain.
  bool halveAlongV(SurfacePatch& low, SurfacePatch& high) const;
  bool halveAlongU(SurfacePatch& low, SurfacePatch& high) const;
};

// The valid parameter domain, v first: (vKnots[q], vKnots[lastVKnot - q],
// uKnots[p], uKnots[lastUKnot - p]).
struct PatchDomain {
  double vMin, vMax, uMin, uMax;
};
PatchDomain patchDomain(const SurfacePatch& patch);

// Whether a patch of these degrees and counts may be allocated: at least one
// row and column, degrees not negative, at least degree + 1 points in each
// direction, knot counts within int.
bool patchShapeIsValid(int uDegree, int vDegree, int nU, int nV);

// The patch has a valid shape, arrays of its counts, non-decreasing finite
// knots and finite control points.
bool patchIsWellFormed(const SurfacePatch& patch);

// (Re)allocates the patch for nU rows of nV points (contents unset) with
// generated knots (uniform where the flag is set, else clamped uniform).
// Refuses a shape patchShapeIsValid rejects: false, the patch untouched.
bool allocatePatch(SurfacePatch& patch, int uDegree, int vDegree, int nU, int nV, bool uniformU, bool uniformV);

// destination = the part of source over its valid u (v) domain, with clamped
// knots in that direction; source and destination may be the same patch.
// False (destination untouched) when the source is not well formed.
bool clampPatchU(const SurfacePatch& source, SurfacePatch& destination);
bool clampPatchV(const SurfacePatch& source, SurfacePatch& destination);

}  // namespace TUtils
