// Loop's rules for the corners and sides of a subdivision patch: the ring
// refinement and limit of a corner (any patch), the limit and frames of a
// side at its own level, and the refinement of a triangle patch's side with
// the border line beyond it (a quad patch's side is QuadSubdivRules.cpp).
#include "geometry/smoothedmesh/SubdivPatch.h"

#include <iterator>

namespace TUtils {

namespace {

// Valence and weighted neighbour sum of a closed ring, the sum started at the
// ring's canonical entry (a quad diagonal counts half in both).
template <class T>
void valenceAndSum(const RingRef<T>& ring, float& w, T& S) {
  const int s = ringStart(ring.p, ring.n);
  T real{}, diagonal{};
  int realCount = 0, diagonalCount = 0;
  for (int j = 0; j < ring.n; j++) {
    const int e = (s + j) % ring.n;
    if (ring.real[e]) {
      real += *ring.p[e];
      realCount++;
    } else {
      diagonal += *ring.p[e];
      diagonalCount++;
    }
  }
  if (ring.kind == 0) {
    w = float(realCount);
    S = real;
    return;
  }
  // Kind 1 has as many diagonals as real neighbours: 4 of each give 1.5 * 4 = 6. Five real
  // neighbours and two diagonals, as on a triangle side with a quad beyond, are kind 2 and give 5
  // + 1 = 6.
  w = ring.kind == 1 ? 1.5f * float(realCount) : float(realCount) + 0.5f * float(diagonalCount);
  S = real + diagonal * 0.5f;
}

}  // namespace

// An open ring uses the boundary curve alone, 2/3 of the centre and 1/6 of each boundary
// neighbour, so points inside cannot move the border. A closed ring spreads D over the weighted
// valence. An open ring's gap must be at least 1, since p[g - 1] is read.
template <class T>
T ringLimitPoint(const RingRef<T>& ring) {
  const T* const* p = ring.p;
  const int n = ring.n, g = ring.gap;
  if (g >= 1) return (4.0f * *p[n] + (*p[g] + *p[g - 1])) * (1.0f / 6.0f);
  float w;
  T S;
  valenceAndSum(ring, w, S);
  const float D = loopLimitWeight(w);
  return *p[n] * (1 - D) + S * (D / w);
}

// The tangents are left unnormalised. On a closed ring diagonals count fully, and the centre is
// not needed because the cosines and the sines each sum to zero.
template <class T>
void ringLimitTangents(const RingRef<T>& ring, T& tangent1, T& tangent2) {
  const T* const* p = ring.p;
  const int n = ring.n, g = ring.gap;
  tangent1 = T();
  tangent2 = T();
  if (g < 0) {
    // The start entry also sets the direction of tangent1: from another entry the whole frame
    // would be turned, and patches sharing the point would disagree.
    const int s = ringStart(p, n);
    const float theta = 6.2831855f / float(n);
    for (int j = 0; j < n; j++) {
      const float a = float(j) * theta;
      const T& q = *p[(s + j) % n];
      tangent1 += q * std::cos(a);
      tangent2 += q * std::sin(a);
    }
    return;
  }
  tangent1 = *p[g] - *p[g - 1];
  if (n == 2) {
    // Both neighbours are on the boundary, so this is twice the vector from the centre to their
    // midpoint.
    tangent2 = (*p[g - 1] + *p[g]) - 2.0f * *p[n];
  } else if (n == 3) {
    tangent2 = *p[(g + 1) % 3] - *p[3];
  } else if (n == 4) {
    // Two neighbours inside: the general form below would leave out the
    // centre, tilting the tangent by the boundary curve's second difference
    // wherever the boundary bends; this is the regular boundary's own rule
    // (the same as the general form where the boundary is straight).
    const T& inner1 = *p[(g + 1) % 4];
    const T& inner2 = *p[(g + 2) % 4];
    tangent2 = ((inner1 + inner2) - (*p[4] + (*p[g] + *p[g - 1]) * 0.5f)) * std::sin(3.14159265f / 3);
  } else {
    // The n - 1 wedges share a half turn. For n = 5, theta is 45 degrees: each boundary neighbour
    // gets -0.707 and the inner ones 0.414, 0.586 and 0.414. These sum to zero, so the centre is
    // not needed.
    const float theta = 3.14159265f / float(n - 1);
    T sum{};
    for (int k = 1; k <= n - 2; k++) sum += *p[(g + k) % n] * std::sin(float(k) * theta);
    tangent2 = ((*p[g] + *p[g - 1]) * std::sin(theta) + sum * (2 * std::cos(theta) - 2)) * -1.0f;
  }
}

// Each entry is replaced by its counterpart in the half-size ring, a neighbour by an edge point
// and a diagonal by its quad's middle, so n, gap and the real flags hold at every level. All reads
// come from src, so writing dst[n] first does not affect the neighbours.
template <class T, int N>
void SubdivVertex<T, N>::refine() {
  const SubdivPatch<T, N>& patch = *this->patch;
  const T* src = ringPoints[1 - currentRing].get();
  T* dst = ringPoints[currentRing].get();
  const T& v = src[n];
  const RingRef<T> ring = latestRing();
  // src still holds the ring at this corner's own level, and the next pass will overwrite it, so
  // the limit data must be taken now.
  if (this->level + 1 == patch.levelsDone) {
    ringLimitTangents(ring, tangent1, tangent2);
    limitPoint = smooth[n] ? ringLimitPoint(ring) : v;
  }
  if (!smooth[n]) {
    dst[n] = v;
  } else if (gap < 0) {
    float w;
    T S;
    valenceAndSum(ring, w, S);
    const float alpha = loopAlpha(w);
    dst[n] = v * (1 - alpha) + S * (alpha / w);
  } else {
    dst[n] = (6.0f * v + (src[gap - 1] + src[gap])) * 0.125f;
  }
  for (int j = 0; j < n; j++) {
    const bool boundaryEdge = gap >= 0 && (j == gap || j == gap - 1);
    // One smoothed end is enough for the smooth rule, as in smoothAny(); with both ends unsmoothed
    // the edge stays straight.
    if (boundaryEdge || (!smooth[n] && !smooth[j])) {
      dst[j] = (src[j] + v) * 0.5f;
    } else if (realEdge[j]) {
      // A quad beside the edge offers the middle of its far side for the apex.
      const int next = (j + 1) % n, prev = (n + j - 1) % n;
      // With quads on both sides, each of the four far corners ends up at 1/16, the same weights
      // as quadEdgePoint().
      T P = src[next], Q = src[prev];
      if (!realEdge[next]) P = (P + src[(j + 2) % n]) * 0.5f;
      if (!realEdge[prev]) Q = (Q + src[(n + j - 2) % n]) * 0.5f;
      dst[j] = ((P + Q) + 3.0f * (v + src[j])) * 0.125f;
    } else {
      dst[j] = quadMiddle(src[j], v, src[(j + 1) % n], src[(n + j - 1) % n]);
    }
  }
}

template <class T, int N>
void SubdivVertex<T, N>::computeLimit() {
  SubdivPatch<T, N>& patch = *this->patch;
  T& out = patch.point(gridRow, gridCol, patch.gridBuffer);
  // A level 2 corner in a patch refined four times returns the point frozen in the third pass, so
  // the extra passes cannot change it.
  if (this->level < patch.levelsDone)
    out = limitPoint;
  else
    out = smooth[n] ? ringLimitPoint(latestRing()) : centre(1 - currentRing);
}

template <class T, int N>
void SubdivVertex<T, N>::computeDerivatives() {
  SubdivPatch<T, N>& patch = *this->patch;
  if (this->level >= patch.levelsDone) ringLimitTangents(latestRing(), tangent1, tangent2);
  DerivativeElement<T>& d = patch.derivative(gridRow, gridCol);
  d.tangent1 = tangent1;
  d.tangent2 = tangent2;
  d.normal = normalizeLong(crossNormal(tangent1, tangent2));
}

template <class T, int N>
RingRef<T> SubdivEdge<T, N>::gatherStencil(int k, int spacing, const T** out) const {
  const int latest = 1 - this->patch->gridBuffer;
  // The loop includes stencilCount itself, where fillStencil() puts the centre, so out needs
  // stencilCount + 1 slots. With k = 3 and spacing 2, an entry one back along the side is read at
  // position 4. The pointers hold only until that grid half is rewritten.
  for (int j = 0; j <= stencilCount; j++) {
    const GridPos& e = stencil[j];
    const GridPos& line = e.col < 0 ? outsideLine : (e.col == 0 ? edgeLine : insideLine);
    out[j] = &at(line, (k + e.row) * spacing, latest);
  }
  return {out, stencilReal, stencilCount, stencilGap, stencilKind};
}

template <class T, int N>
void SubdivEdge<T, N>::fillStencil() {
  if constexpr (N == 3)
    fillTriangleStencil();
  else
    fillQuadStencil();
  stencil[stencilCount] = {0, 0};
  stencilReal[stencilCount] = 1;
}

template <class T, int N>
void SubdivEdge<T, N>::fillTriangleStencil() {
  using Entry = StencilEntry;
  // The two neighbours along the side must come first: setStencil() fixes the gap at 1, which
  // makes entries 0 and 1 the boundary pair.
  static const Entry boundary[] = {{-1, 0, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 1, 1}};
  static const Entry triangles[] = {{-1, 0, 1}, {-1, -1, 1}, {0, -1, 1}, {1, 0, 1}, {0, 1, 1}, {-1, 1, 1}};
  static const Entry quad[] = {{-1, 0, 1}, {-1, -1, 0}, {0, -1, 1}, {1, -1, 0}, {1, 0, 1}, {0, 1, 1}, {-1, 1, 1}};
  setStencil(boundary, int(std::size(boundary)), triangles, int(std::size(triangles)), quad, int(std::size(quad)));
  stencilKind = quadBeyond ? 2 : 0;
}

template <class T, int N>
void SubdivEdge<T, N>::freezeLevelLimit() {
  const SubdivPatch<T, N>& patch = *this->patch;
  const int size = patch.size, s = 2 * patch.step, M = (size - 1) / s, latest = 1 - patch.gridBuffer;
  // a is the side's own spacing in finest steps, and equals s in the pass that calls this. With
  // maxLevel 3 and level 1, size is 9 and a is 4: points 0, 4 and 8 are computed, the rest
  // interpolated.
  const int a = 1 << (patch.maxLevel - this->level);
  const bool smooth = smoothAny();
  const T* ring[9];
  // Both corners must already have frozen their limit, so they refine before the sides in a pass
  // and their level must not exceed the side's.
  levelPoints[0] = startVertex->limitPoint;
  levelPoints[size - 1] = endVertex->limitPoint;
  for (int i = 1; i < M; i++)
    levelPoints[i * s] = smooth ? ringLimitPoint(gatherStencil(i, s, ring)) : at(edgeLine, i * s, latest);
  // Reads only multiples of a, which the loops using it never write. For a = 4, p = 6 gives h = 4
  // and t = 0.5, the mean of points 4 and 8.
  auto between = [&](const T* values, int p) {
    const int d = p % a, h = p - d;
    const float t = float(d) / float(a);
    return values[h] * (1 - t) + values[h + a] * t;
  };
  for (int p = 1; p <= size - 2; p++)
    if (p % a) levelPoints[p] = between(levelPoints, p);
  levelTangent1[0] = startVertex->tangent1;
  levelTangent2[0] = startVertex->tangent2;
  levelNormals[0] = normalizeLong(crossNormal(startVertex->tangent1, startVertex->tangent2));
  levelTangent1[size - 1] = endVertex->tangent1;
  levelTangent2[size - 1] = endVertex->tangent2;
  levelNormals[size - 1] = normalizeLong(crossNormal(endVertex->tangent1, endVertex->tangent2));
  if (smooth) {
    for (int i = 1; i < M; i++) {
      ringLimitTangents(gatherStencil(i, s, ring), levelTangent1[i * s], levelTangent2[i * s]);
      levelNormals[i * s] = normalizeLong(crossNormal(levelTangent1[i * s], levelTangent2[i * s]));
    }
  } else {
    for (int p = 1; p <= size - 2; p++) {
      const float t = float(p) / float(size - 1);
      levelTangent1[p] = levelTangent1[0] * (1 - t) + levelTangent1[size - 1] * t;
      levelTangent2[p] = levelTangent2[0] * (1 - t) + levelTangent2[size - 1] * t;
      levelNormals[p] = normalizeLong(levelNormals[0] * (1 - t) + levelNormals[size - 1] * t);
    }
  }
  // On an unsmoothed side this replaces the values just blended between own-level points, so they
  // too follow from the own-level points alone.
  for (int p = 1; p <= size - 2; p++) {
    if (p % a == 0) continue;
    levelTangent1[p] = between(levelTangent1, p);
    levelTangent2[p] = between(levelTangent2, p);
    levelNormals[p] = normalizeLong(between(levelNormals, p));
  }
}

template <class T, int N>
void SubdivEdge<T, N>::refine() {
  // Must run while the latest half still holds the side's own level. A side at the patch's finest
  // level is never frozen and is evaluated from the final grid.
  if (this->patch->levelsDone == this->level + 1) freezeLevelLimit();
  if constexpr (N == 3)
    refineTriangleSide();
  else
    refineQuadSide();
}

template <class T, int N>
bool SubdivEdge<T, N>::refineOwnLine() {
  const bool smooth = smoothAny();
  if (smooth && !onBoundary) return false;
  const SubdivPatch<T, N>& patch = *this->patch;
  const int st = patch.step, m = (patch.size - 1) / st, src = 1 - patch.gridBuffer, dst = patch.gridBuffer;
  auto E = [&](int k) -> const T& { return at(edgeLine, k * st, src); };
  // Odd k are new midpoints, even k old points. An unsmoothed old point is copied unchanged
  // because the pass writes the other half; k = 0 and k = m are corners and are skipped.
  for (int k = 1; k < m; k += 2) at(edgeLine, k * st, dst) = (E(k - 1) + E(k + 1)) * 0.5f;
  for (int k = 2; k < m; k += 2)
    at(edgeLine, k * st, dst) = smooth ? (6.0f * E(k) + (E(k - 2) + E(k + 2))) * 0.125f : E(k);
  return true;
}

template <class T, int N>
void SubdivEdge<T, N>::refineTriangleSide() {
  const SubdivPatch<T, N>& patch = *this->patch;
  const int st = patch.step, m = (patch.size - 1) / st, src = 1 - patch.gridBuffer, dst = patch.gridBuffer;
  auto E = [&](int k) -> const T& { return at(edgeLine, k * st, src); };
  auto O = [&](int k) -> const T& { return at(outsideLine, k * st, src); };
  auto I = [&](int k) -> const T& { return at(insideLine, k * st, src); };
  auto newE = [&](int k) -> T& { return at(edgeLine, k * st, dst); };
  auto newO = [&](int k) -> T& { return at(outsideLine, k * st, dst); };
  // The outside line is then left unrefined: the boundary stencil has no entry there, and an
  // unsmoothed side gathers no stencil.
  if (refineOwnLine()) return;
  const float beta = m >= 4 ? loopAlpha(6.0f) : 0.0f;
  if (quadBeyond) {
    for (int k = 1; k < m; k += 2) {
      // The two far corners of the quad beyond are averaged to stand in for the missing apex. The
      // new outside line lies half as far out, so it takes quad middles at odd k and crossing edge
      // points at even k.
      newE(k) = (3.0f * (E(k - 1) + E(k + 1)) + ((O(k - 1) + O(k + 1)) * 0.5f + I(k - 1))) * 0.125f;
      newO(k) = quadMiddle(E(k - 1), O(k + 1), E(k + 1), O(k - 1));
    }
    for (int k = 2; k < m; k += 2) {
      newE(k) = E(k) * (1 - beta) +
                (((E(k - 2) + E(k + 2)) + (I(k) + I(k - 2))) + (O(k) + (O(k - 2) + O(k + 2)) * 0.5f)) * (beta / 6);
      newO(k) = quadEdgePoint(E(k), O(k), E(k - 2), O(k - 2), E(k + 2), O(k + 2));
    }
    return;
  }
  for (int k = 1; k < m; k += 2) newE(k) = edgePoint(E(k - 1), E(k + 1), O(k - 1), I(k - 1));
  // Outside points run from O(0) to O(m - 2). At k = m - 1 the apex O(k + 1) would lie past them,
  // on an edge of the end corner's ring, so the loop stops earlier.
  for (int k = 1; k < m - 2; k += 2) newO(k) = edgePoint(E(k + 1), O(k - 1), E(k - 1), O(k + 1));
  for (int k = 2; k < m; k += 2) {
    newE(k) = E(k) * (1 - beta) + (((E(k - 2) + E(k + 2)) + (O(k - 2) + I(k))) + (O(k) + I(k - 2))) * (beta / 6);
    newO(k) = edgePoint(E(k), O(k), O(k - 2), E(k + 2));
  }
}

template <class T, int N>
void SubdivEdge<T, N>::computeLimit() {
  SubdivPatch<T, N>& patch = *this->patch;
  const bool frozen = this->level < patch.levelsDone, smooth = smoothAny();
  const T* ring[9];
  for (int p = 1; p <= patch.size - 2; p++) {
    T& out = at(edgeLine, p, patch.gridBuffer);
    if (frozen)
      out = levelPoints[p];
    else if (!smooth)
      out = at(edgeLine, p, 1 - patch.gridBuffer);
    else
      out = ringLimitPoint(gatherStencil(p, 1, ring));
  }
}

template <class T, int N>
void SubdivEdge<T, N>::computeDerivatives() {
  SubdivPatch<T, N>& patch = *this->patch;
  const bool frozen = this->level < patch.levelsDone, smooth = smoothAny();
  // The unsmoothed case blends these corner frames, so the corners' computeDerivatives() must run
  // first.
  const DerivativeElement<T>& d0 = patch.derivative(startVertex->gridRow, startVertex->gridCol);
  const DerivativeElement<T>& d1 = patch.derivative(endVertex->gridRow, endVertex->gridCol);
  const T* ring[9];
  for (int p = 1; p <= patch.size - 2; p++) {
    const GridPos& e = edgeLine;
    DerivativeElement<T>& d = patch.derivative(e.row + p * direction.row, e.col + p * direction.col);
    if (frozen) {
      d = {levelTangent1[p], levelTangent2[p], levelNormals[p]};
    } else if (!smooth) {
      const float t = float(p) / float(patch.size - 1);
      d = {d0.tangent1 * (1 - t) + d1.tangent1 * t, d0.tangent2 * (1 - t) + d1.tangent2 * t,
           d0.normal * (1 - t) + d1.normal * t};
    } else {
      ringLimitTangents(gatherStencil(p, 1, ring), d.tangent1, d.tangent2);
      d.normal = crossNormal(d.tangent1, d.tangent2);
    }
  }
}

template Vector ringLimitPoint(const RingRef<Vector>&);
template VectorPair ringLimitPoint(const RingRef<VectorPair>&);
template void ringLimitTangents(const RingRef<Vector>&, Vector&, Vector&);
template void ringLimitTangents(const RingRef<VectorPair>&, VectorPair&, VectorPair&);
#define TESK_SUBDIV_INSTANTIATE(T, N) \
  template class SubdivVertex<T, N>;  \
  template class SubdivEdge<T, N>;
// Instantiating a class here covers only members defined up to this point; those defined in
// another source file need their own instantiation there.
TESK_SUBDIV_PATCH_KINDS(TESK_SUBDIV_INSTANTIATE)
#undef TESK_SUBDIV_INSTANTIATE

}  // namespace TUtils
