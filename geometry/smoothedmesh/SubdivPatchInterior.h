// The interior of a subdivision patch: every grid point off the sides and
// corners, which has a regular neighbourhood at every level after the first
// (six neighbours on a triangle grid, four edge and four diagonal ones on a
// quad grid, a diagonal counting half). The interior refines, moves to the
// limit and differentiates those points in place on its patch's grid with the
// valence-6 Loop weights; it never writes a side or a corner point. Edge
// points pair their terms (the ends, then the apexes or each quad's far side,
// a quad's middle by its diagonals) as the side rules do, so that a point the
// neighbouring patch computes on its border gets the same bits. Owned by its
// patch, used on the patch's thread; no state of its own.
#pragma once
#include "geometry/smoothedmesh/SubdivPatch.h"

namespace TUtils {

template <class T>
class TriSubdivPatchInterior final : public SubdivPatchInterior<T, 3> {
public:
  void refine() override;
  void computeLimit() override;
  void computeDerivatives() override;
};

template <class T>
class QuadSubdivPatchInterior final : public SubdivPatchInterior<T, 4> {
public:
  void refine() override;
  void computeLimit() override;
  void computeDerivatives() override;
};

extern template class TriSubdivPatchInterior<Vector>;
extern template class TriSubdivPatchInterior<VectorPair>;
extern template class QuadSubdivPatchInterior<Vector>;
extern template class QuadSubdivPatchInterior<VectorPair>;

}  // namespace TUtils
