// What a quad patch changes in the side rules: the refinement of a side of a
// quad (two triangles across a hidden edge) with the border line beyond it,
// and the stencil of a generic point of such a side. Every quad counts as the
// triangles of both its diagonals at half weight: a quad gives each far corner
// 1/16 where a triangle gives its apex 1/8, and its new middle is the average
// of its corners. The corner rules and the side limits are TriSubdivRules.cpp.
#include "geometry/smoothedmesh/SubdivPatch.h"

#include <iterator>

namespace TUtils {

template <class T, int N>
void SubdivEdge<T, N>::fillQuadStencil() {
  using Entry = StencilEntry;
  // The inside is always the patch's own quad: diagonal, real, diagonal.
  static const Entry boundary[] = {{-1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}, {-1, 1, 0}};
  static const Entry triangles[] = {{-1, 0, 1}, {-1, -1, 1}, {0, -1, 1}, {1, 0, 1},
                                    {1, 1, 0},  {0, 1, 1},   {-1, 1, 0}};
  static const Entry quad[] = {{-1, 0, 1}, {-1, -1, 0}, {0, -1, 1}, {1, -1, 0},
                               {1, 0, 1},  {1, 1, 0},   {0, 1, 1},  {-1, 1, 0}};
  setStencil(boundary, int(std::size(boundary)), triangles, int(std::size(triangles)), quad, int(std::size(quad)));
  stencilKind = quadBeyond ? 1 : 2;
}

template <class T, int N>
void SubdivEdge<T, N>::refineQuadSide() {
  const SubdivPatch<T, N>& patch = *this->patch;
  const int st = patch.step, m = (patch.size - 1) / st, src = 1 - patch.gridBuffer, dst = patch.gridBuffer;
  auto E = [&](int k) -> const T& { return at(edgeLine, k * st, src); };
  auto O = [&](int k) -> const T& { return at(outsideLine, k * st, src); };
  auto I = [&](int k) -> const T& { return at(insideLine, k * st, src); };
  auto newE = [&](int k) -> T& { return at(edgeLine, k * st, dst); };
  auto newO = [&](int k) -> T& { return at(outsideLine, k * st, dst); };
  if (refineOwnLine()) return;
  const float beta = m >= 4 ? loopAlpha(6.0f) : 0.0f;
  if (quadBeyond) {
    for (int k = 1; k < m; k += 2) {
      newE(k) = quadEdgePoint(E(k - 1), E(k + 1), O(k - 1), O(k + 1), I(k - 1), I(k + 1));
      newO(k) = quadMiddle(E(k - 1), O(k + 1), E(k + 1), O(k - 1));
    }
    for (int k = 2; k < m; k += 2) {
      const T diagonals = (O(k - 2) + I(k + 2)) + (O(k + 2) + I(k - 2));
      newE(k) = E(k) * (1 - beta) + (((E(k - 2) + E(k + 2)) + (O(k) + I(k))) + diagonals * 0.5f) * (beta / 6);
      newO(k) = quadEdgePoint(E(k), O(k), E(k - 2), O(k - 2), E(k + 2), O(k + 2));
    }
    return;
  }
  // Triangles beyond: the border is a strip whose apex over (E[k], E[k+1]) is O[k].
  for (int k = 1; k < m; k += 2)
    newE(k) = (3.0f * (E(k - 1) + E(k + 1)) + ((I(k - 1) + I(k + 1)) * 0.5f + O(k - 1))) * 0.125f;
  for (int k = 1; k < m - 2; k += 2) newO(k) = edgePoint(E(k + 1), O(k - 1), E(k - 1), O(k + 1));
  for (int k = 2; k < m; k += 2) {
    newE(k) = E(k) * (1 - beta) +
              (((E(k - 2) + E(k + 2)) + (O(k - 2) + O(k))) + (I(k) + (I(k - 2) + I(k + 2)) * 0.5f)) * (beta / 6);
    newO(k) = edgePoint(E(k), O(k), O(k - 2), E(k + 2));
  }
}

template void SubdivEdge<Vector, 4>::fillQuadStencil();
template void SubdivEdge<VectorPair, 4>::fillQuadStencil();
template void SubdivEdge<Vector, 4>::refineQuadSide();
template void SubdivEdge<VectorPair, 4>::refineQuadSide();

}  // namespace TUtils
