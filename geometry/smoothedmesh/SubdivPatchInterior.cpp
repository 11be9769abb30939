/*
 * Computes the grid points strictly inside a patch, once for the triangle layout and once for the
 * quad layout. The refining loops insert the points of the next finer spacing, the limit loops
 * then move every interior point of the finest grid, and the derivative loops pass each one to the
 * patch's computeRegularTangents(). Refining and limit read the latest half and write the
 * gridBuffer half, so no average sees a neighbour already moved. For the next pass to see the
 * results, gridBuffer has to switch in between.
 */
#include "geometry/smoothedmesh/SubdivPatchInterior.h"

namespace TUtils {

namespace {

// Entry k goes with entry k of the cosine and sine tables, so the order must stay a steady turn.
// (-1, 1) and (1, -1) are absent because each cell is cut from (r, c) to (r + 1, c + 1), which
// leaves those corners unjoined.
const GridPos triangleOffsets[6] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}};
const GridPos quadOffsets[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// cos and sin of 2 pi k / 6 and 2 pi k / 8.
const float triangleCos[6] = {1.0f, 0.5f, -0.5f, -1.0f, -0.5f, 0.5f};
const float triangleSin[6] = {0.0f, 0.8660254f, 0.8660254f, 0.0f, -0.8660254f, -0.8660254f};
// Plain cosines and sines in 45 degree steps; the half weight of diagonals in the refine and limit
// rules is not included here.
const float quadCos[8] = {1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f, 0.0f, 0.70710678f};
const float quadSin[8] = {0.0f, 0.70710678f, 1.0f, 0.70710678f, 0.0f, -0.70710678f, -1.0f, -0.70710678f};

}  // namespace

template <class T>
void TriSubdivPatchInterior<T>::refine() {
  SubdivPatch<T, 3>& p = *this->patch;
  const int h = p.step, s = 2 * h, S = p.size, dst = p.gridBuffer;
  auto O = [&](int r, int c) -> const T& { return p.latest(r, c); };
  // Old points lie s apart, new ones at h between them. With S = 5 and h = 1 the three loops write
  // (4, 2), (4, 3) and (3, 2), the whole interior of that grid. Here w stops at t - s because w =
  // t lies on the diagonal side.
  for (int t = h + 1; t <= S - h; t += s)
    for (int w = h + 1; w <= t - s; w += s)
      p.point(t, w, dst) = edgePoint(O(t - h, w - h), O(t + h, w + h), O(t - h, w + h), O(t + h, w - h));
  for (int t = h + 1; t <= S - h; t += s)
    for (int c = 1 + s; c <= t - h; c += s)
      p.point(t, c, dst) = edgePoint(O(t - h, c), O(t + h, c), O(t - h, c - s), O(t + h, c + s));
  for (int r = 1 + s; r <= S - s; r += s)
    for (int w = h + 1; w <= r - h; w += s)
      p.point(r, w, dst) = edgePoint(O(r, w - h), O(r, w + h), O(r - s, w - h), O(r + s, w + h));
  if (S - s < s + 1) return;
  // alpha is 3/8 at valence 6, so an old point keeps 5/8 and takes 1/16 of each neighbour.
  const float alpha = loopAlpha(6.0f);
  for (int r = 1 + s; r <= S - s; r += s)
    for (int c = 1 + s; c <= r - s; c += s)
      p.point(r, c, dst) = O(r, c) * (1 - alpha) + (O(r - s, c) + O(r - s, c - s) + O(r, c - s) + O(r, c + s) +
                                                    O(r + s, c) + O(r + s, c + s)) *
                                                       (alpha / 6);
}

template <class T>
void TriSubdivPatchInterior<T>::computeLimit() {
  SubdivPatch<T, 3>& p = *this->patch;
  const int S = p.size, dst = p.gridBuffer;
  if (S < 4) return;
  // D = 3 / (3 + 3) = 1/2: the centre keeps half and each neighbour adds 1/12.
  const float D = loopLimitWeight(6.0f);
  auto O = [&](int r, int c) -> const T& { return p.latest(r, c); };
  for (int i = 3; i <= S - 1; i++)
    for (int j = 2; j <= i - 1; j++)
      p.point(i, j, dst) = O(i, j) * (1 - D) + (O(i - 1, j) + O(i - 1, j - 1) + O(i, j - 1) + O(i, j + 1) +
                                                O(i + 1, j) + O(i + 1, j + 1)) *
                                                   (D / 6);
}

template <class T>
void TriSubdivPatchInterior<T>::computeDerivatives() {
  SubdivPatch<T, 3>& p = *this->patch;
  for (int i = 3; i <= p.size - 1; i++)
    for (int j = 2; j <= i - 1; j++) p.computeRegularTangents(i, j, triangleOffsets, triangleCos, triangleSin, 6);
}

template <class T>
void QuadSubdivPatchInterior<T>::refine() {
  SubdivPatch<T, 4>& p = *this->patch;
  const int h = p.step, s = 2 * h, S = p.size, dst = p.gridBuffer;
  auto O = [&](int r, int c) -> const T& { return p.latest(r, c); };
  // A quad's middle sums its diagonals, so that it does not depend on the side the quad is read from.
  for (int r = h + 1; r <= S - h; r += s)
    for (int c = h + 1; c <= S - h; c += s)
      p.point(r, c, dst) = quadMiddle(O(r - h, c - h), O(r + h, c + h), O(r - h, c + h), O(r + h, c - h));
  for (int r = 1 + s; r <= S - s; r += s)
    for (int c = h + 1; c <= S - h; c += s)
      p.point(r, c, dst) = quadEdgePoint(O(r, c - h), O(r, c + h), O(r - s, c - h), O(r - s, c + h),
                                         O(r + s, c - h), O(r + s, c + h));
  for (int r = h + 1; r <= S - h; r += s)
    for (int c = 1 + s; c <= S - s; c += s)
      p.point(r, c, dst) = quadEdgePoint(O(r - h, c), O(r + h, c), O(r - h, c - s), O(r + h, c - s),
                                         O(r - h, c + s), O(r + h, c + s));
  // On the first pass (S = s + 1) the quad's middle is the only interior point, so there is no old
  // one to move.
  if (S - s < s + 1) return;
  // Four edge neighbours plus four halved diagonals make valence 6: each edge neighbour weighs
  // 1/16, each diagonal 1/32.
  const float alpha = loopAlpha(6.0f);
  for (int r = 1 + s; r <= S - s; r += s)
    for (int c = 1 + s; c <= S - s; c += s)
      p.point(r, c, dst) =
          O(r, c) * (1 - alpha) +
          (O(r, c + s) + O(r, c - s) + O(r - s, c) + O(r + s, c) +
           (O(r - s, c - s) + O(r - s, c + s) + O(r + s, c - s) + O(r + s, c + s)) * 0.5f) *
              (alpha / 6);
}

template <class T>
void QuadSubdivPatchInterior<T>::computeLimit() {
  SubdivPatch<T, 4>& p = *this->patch;
  const int S = p.size, dst = p.gridBuffer;
  if (S < 3) return;
  const float D = loopLimitWeight(6.0f);
  auto O = [&](int r, int c) -> const T& { return p.latest(r, c); };
  for (int i = 2; i <= S - 1; i++)
    for (int j = 2; j <= S - 1; j++)
      p.point(i, j, dst) =
          O(i, j) * (1 - D) + (O(i, j + 1) + O(i, j - 1) + O(i - 1, j) + O(i + 1, j) +
                               (O(i - 1, j - 1) + O(i - 1, j + 1) + O(i + 1, j - 1) + O(i + 1, j + 1)) * 0.5f) *
                                  (D / 6);
}

template <class T>
void QuadSubdivPatchInterior<T>::computeDerivatives() {
  SubdivPatch<T, 4>& p = *this->patch;
  for (int i = 2; i <= p.size - 1; i++)
    for (int j = 2; j <= p.size - 1; j++) p.computeRegularTangents(i, j, quadOffsets, quadCos, quadSin, 8);
}

// The header declares these extern, so another point type needs an entry in both places.
template class TriSubdivPatchInterior<Vector>;
template class TriSubdivPatchInterior<VectorPair>;
template class QuadSubdivPatchInterior<Vector>;
template class QuadSubdivPatchInterior<VectorPair>;

}  // namespace TUtils
