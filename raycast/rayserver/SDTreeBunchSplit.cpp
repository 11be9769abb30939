// Choosing a node's split: the classic rule's sampled midpoints and empty-space
// cuts, the surface-area rule's event sweep (small nodes) and binned search.
#include "raycast/rayserver/SDTreeBunchBuild.h"

#include <cfloat>

namespace TeskRaycast {

using namespace sdtreebuild;

// Finds the plane with the lowest estimated cost, weighing face counts by the half areas of the
// two child cells. findSplitClassic() compares sampled midpoints with cuts at the sides of the
// faces box. For small nodes makeEvents() turns boxes into events, sortEvents() orders them, and
// sweepEvents() tries each event position with running counts, so it needs sorted input.
// findSplitBinned() handles large nodes on one axis by counting box ends in bins and minimising
// the cost between bin borders.
SDTB_TEMPLATE
float SDTB::findSplitClassic(const StaticBox& cell, const StaticBox& fb, int level, const ListRef& faces, int count,
                             SplitChoice& choice) const {
  // The sampling step grows with the digits of the count: 99 faces give 1, 5000 give 3.
  const int s = std::max(1, int(std::floor(std::log10(float(count)))));
  float mid[3];
  for (int a = 0; a < 3; a++) mid[a] = (fb.pmin[a] + fb.pmax[a]) * 0.5f;

  // Face counts on each side of the midpoints, from a sample: of every group
  // of 16 s entries the four runs of four at offsets 0, 4s, 8s and 12s, then
  // every s-th entry of the rest (every face when s is 1).
  const FaceList& list = *faces.list;
  int L[3] = {0, 0, 0}, R[3] = {0, 0, 0};
  auto countFace = [&](int i) {
    for (int a = 0; a < 3; a++) {
      // A face that reaches across the midpoint counts on both sides, so L + R can exceed the face
      // count.
      L[a] += list.bounds[a][i] <= mid[a];
      R[a] += mid[a] <= list.bounds[3 + a][i];
    }
  };
  // With 100 faces s is 2 and a group is 32: three groups give 16 samples each, and the last four
  // entries give two more. Each part is thus sampled at about 1 in s, and multiplying by s below
  // restores the scale.
  const int group = 16 * s, whole = count / group;
  for (int g = 0; g < whole; g++) {
    const int base = faces.first + g * group;
    for (int run = 0; run < 4; run++)
      for (int j = 0; j < 4; j++) countFace(base + run * 4 * s + j);
  }
  for (int i = faces.first + whole * group, end = faces.first + count; i < end; i += s) countFace(i);
  for (int a = 0; a < 3; a++) {
    L[a] *= s;
    R[a] *= s;
  }

  double best = double(1e36f);
  choice.axis = 255;
  for (int a = 0; a < 3; a++) {
    // Faces flat on this axis have no useful midpoint, and its empty-space cuts are skipped as
    // well.
    if (fb.pmax[a] - fb.pmin[a] < 1e-6f) continue;
    const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
    const float e1 = cell.pmax[a1] - cell.pmin[a1], e2 = cell.pmax[a2] - cell.pmin[a2];
    auto halfArea = [&](float x) { return x * (e1 + e2) + e1 * e2; };
    if (fb.pmin[a] > cell.pmin[a]) {
      const double K = double(float(count) * halfArea(cell.pmax[a] - fb.pmin[a]));
      // The undiscounted cost must beat the best so far, but the discounted one is stored, which
      // makes a chosen empty-space cut harder to displace.
      if (best > K) {
        best = emptySideFactor * K;
        // The child level stays at level: cutting off empty space does not use up a level, unlike
        // the midpoint split below.
        choice = SplitChoice{uint8_t(a), fb.pmin[a], level, 0, count, 0};
      }
    }
    if (cell.pmax[a] > fb.pmax[a]) {
      const double K = double(float(count) * halfArea(fb.pmax[a] - cell.pmin[a]));
      if (best > K) {
        best = emptySideFactor * K;
        choice = SplitChoice{uint8_t(a), fb.pmax[a], level, count, 0, 0};
      }
    }
    const float M = float(L[a]) * halfArea(mid[a] - cell.pmin[a]) + float(R[a]) * halfArea(cell.pmax[a] - mid[a]);
    // On equal cost the midpoint wins over an empty-space cut, because this test accepts equality.
    if (best >= M) {
      best = M;
      choice = SplitChoice{uint8_t(a), mid[a], level + 1, L[a], R[a], 0};
    }
  }
  choice.cost = float(best);
  return choice.cost;
}

// Appends to the block, so repeated calls can gather single faces, as partitionFacesWithEvents()
// does. A face gives at most six events, two per axis.
SDTB_TEMPLATE
void SDTB::makeEvents(const StaticBox& cell, const FaceList& list, int first, int n, int indexBase,
                      EventBlock& block) {
  // Cross-sections of the cell perpendicular to each axis.
  float section[3];
  for (int a = 0; a < 3; a++) {
    const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
    section[a] = float(std::fabs((double(cell.pmax[a1]) - cell.pmin[a1]) * (double(cell.pmax[a2]) - cell.pmin[a2])));
  }
  SplitEvent* out = block.events + block.count;
  for (int i = 0; i < n; i++) {
    const uint8_t face = uint8_t(indexBase + i);
    for (int a = 0; a < 3; a++) {
      const float lo = list.bounds[a][first + i], hi = list.bounds[3 + a][first + i];
      // A face with extent on the axis gets a start (class 8) and an end (class 0). A thinner one
      // gets a single planar event (class 4), and none where the cell's cross-section is itself
      // negligible.
      if (std::fabs(double(hi) - double(lo)) >= double(1e-6f)) {
        *out++ = SplitEvent{lo, uint8_t(8 + a), face};
        *out++ = SplitEvent{hi, uint8_t(a), face};
      } else if (section[a] >= 1e-6f) {
        *out++ = SplitEvent{lo, uint8_t(4 + a), face};
      }
    }
  }
  block.count = uint64_t(out - block.events);
}

SDTB_TEMPLATE
void SDTB::sortEvents(SplitEvent* events, int n) {
  // One integer per event, its order key above its list index: a total
  // order whatever the positions hold, and equal keys keep their order.
  n = std::min(n, int(EventBlock::capacity));
  uint64_t keys[EventBlock::capacity];
  SplitEvent copy[EventBlock::capacity];
  for (int i = 0; i < n; i++) {
    // The order key takes 40 bits, so shifted by 16 it still fits, and the low 16 bits hold the
    // index. The indices differ, so no two keys are equal and the unstable std::sort() gives a
    // fixed result.
    keys[i] = (eventKey(events[i]) << 16) | uint64_t(i);
    copy[i] = events[i];
  }
  std::sort(keys, keys + n);
  for (int i = 0; i < n; i++) events[i] = copy[keys[i] & 0xffff];
}

SDTB_TEMPLATE
SweepResult SDTB::sweepEvents(const StaticBox& cell, const EventBlock& block, int count) const {
  SweepResult result;
  result.cost = INFINITY;
  const uint64_t n = block.count;
  if (n == 0) return result;
  // Each axis is swept separately within one pass: at first no face has started, so all of them
  // are to the right.
  uint64_t NL[3] = {0, 0, 0}, NR[3] = {uint64_t(count), uint64_t(count), uint64_t(count)};
  float best = INFINITY;
  const SplitEvent* ev = block.events;
  for (uint64_t i = 0; i < n;) {
    const float t = ev[i].position;
    const int u = ev[i].kind & 3;
    uint64_t pe = 0, pp = 0, ps = 0;
    while (i < n && ev[i].kind == u && ev[i].position == t) pe++, i++;
    while (i < n && ev[i].kind == u + 4 && ev[i].position == t) pp++, i++;
    while (i < n && ev[i].kind == u + 8 && ev[i].position == t) ps++, i++;
    // Ends and planar faces leave the right count before the plane is costed, starts join the left
    // count after it. With faces [0, 2] and [1, 3], the plane at 1 sees 1 left and 2 right, the
    // plane at 2 sees 2 left and 1 right.
    NR[u] -= pe + pp;
    const int u1 = (u + 1) % 3, u2 = (u + 2) % 3;
    const float e = cell.pmax[u] - cell.pmin[u], e1 = cell.pmax[u1] - cell.pmin[u1], e2 = cell.pmax[u2] - cell.pmin[u2];
    const float A = e * (e1 + e2) + e1 * e2;
    const float PL = ((t - cell.pmin[u]) * (e1 + e2) + e1 * e2) / A;
    const float PR = ((e1 + e2) * (cell.pmax[u] - t) + e1 * e2) / A;
    const float emptySide = float(emptySideFactor);
    // Two variants of the same plane: the planar faces counted left for U, right for V.
    const uint64_t Lc = NL[u] + pp, Rc = NR[u], Lc2 = NL[u], Rc2 = NR[u] + pp;
    float U = ((float(Rc) * PR + float(Lc) * PL) * intersectionCost + traversalCost) * (Lc && Rc ? 1.0f : emptySide);
    float V = ((float(Lc2) * PL + float(Rc2) * PR) * intersectionCost + traversalCost) * (Lc2 && Rc2 ? 1.0f : emptySide);
    const float volL = std::fabs((t - cell.pmin[u]) * e1 * e2), volR = std::fabs((cell.pmax[u] - t) * e1 * e2);
    const bool flatL = volL < std::max(volL * 1e-6f, 1e-6f), flatR = volR < std::max(volR * 1e-6f, 1e-6f);
    // A plane at the cell's border that would only cut off an empty, flat side is no split.
    if ((flatL && Lc == 0) || (flatR && Rc == 0)) U = INFINITY;
    if ((flatL && Lc2 == 0) || (flatR && Rc2 == 0)) V = INFINITY;
    const float m = std::min(U, V);
    // The strict test keeps the first of equal planes and lets no NaN through.
    if (best > m) {
      best = m;
      result.axis = u;
      result.position = t;
      result.planarRight = U < V ? 0 : 1;
    }
    NL[u] += ps + pp;
  }
  // Axis -1 tells chooseSplit() that no plane had a finite cost.
  if (best == INFINITY) return SweepResult{0, INFINITY, -1, 0};
  result.cost = best;
  return result;
}

SDTB_TEMPLATE
BinnedResult SDTB::findSplitBinned(const StaticBox& cell, const StaticBox& fb, int a, const ListRef& faces,
                                   int count) const {
  const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
  const float cmin = cell.pmin[a], cmax = cell.pmax[a];
  const float Ea = cmax - cmin, e1 = cell.pmax[a1] - cell.pmin[a1], e2 = cell.pmax[a2] - cell.pmin[a2];
  const float fmin = fb.pmin[a];
  const float E = fb.pmax[a] - fmin;
  // Bins need an extent to divide, so faces in one plane are handled apart, with all of them on
  // one side of the split.
  if (std::fabs(E) < tolerance(E, 2.1e-6f, 2.1e-6f)) {
    // The faces lie in one plane: put it just below or just above them.
    const float p0 = fmin, dL = p0 - cmin, dR = cmax - p0;
    const float A = Ea * (e1 + e2) + e1 * e2;
    const float N = float(count), f = float(emptySideFactor);
    float CR = (N * (dR * (e1 + e2) + e1 * e2) / A * intersectionCost + traversalCost) * f;
    float CL = (N * (dL * (e1 + e2) + e1 * e2) / A * intersectionCost + traversalCost) * f;
    const float vR = std::fabs(dR * e1 * e2), vL = std::fabs(dL * e1 * e2);
    // CL leaves the right side empty, so it is refused when that side has almost no volume; CR
    // likewise for the left.
    if (vR < std::max(1e-6f * vR, 1e-6f)) CL = INFINITY;
    if (vL < std::max(1e-6f * vL, 1e-6f)) CR = INFINITY;
    if (CR <= CL) return BinnedResult{p0 - tolerance(p0, 1e-6f, 1e-6f), CR};
    return BinnedResult{p0 + tolerance(p0, 1e-6f, 1e-6f), CL};
  }
  const int s = std::max(1, int(std::floor(std::log10(float(count)))));
  uint64_t minBins[50] = {}, maxBins[50] = {};
  // Slightly wider than the faces box, so that the largest coordinate falls into bin 48 and not
  // past it.
  const float span = E + tolerance(E, 1e-6f, 1e-6f);
  const float w = span / 48.0f;
  const double scale = 48.0 / double(span);
  // Bins 1 to 48 cover the faces box, 0 and 49 what lies outside it. With fmin 0 and an extent of
  // 48, the value 10.5 goes to bin 11. The range tests come before the conversion because a huge
  // value or NaN does not fit an int.
  auto bin = [&](float v) {
    const double x = (double(v) - double(fmin)) * scale;
    if (!(x > -2.0)) return 0;  // below the faces box by a bin or more, or NaN
    if (x >= 49.0) return 49;
    return std::min(49, std::max(0, int(x) + 1));
  };
  const FaceList& list = *faces.list;
  const float* lo = list.bounds[a] + faces.first;
  const float* hi = list.bounds[3 + a] + faces.first;
  for (int i = 0; i < count; i += s) {
    minBins[bin(lo[i])]++;
    maxBins[bin(hi[i])]++;
  }
  float pos[49], NL[49], NR[49];
  {
    uint64_t left = 0, right = 0;
    for (int j = 0; j < 50; j++) right += maxBins[j];
    // Plane j is the upper border of bin j: the left count holds boxes starting up to it, the
    // right count those ending beyond it. With bins of width 1 from 0, a box [0.5, 2.5] counts on
    // both sides at planes 1 and 2, and only left at plane 3.
    for (int j = 0; j < 49; j++) {
      left += minBins[j];
      right -= maxBins[j];
      NL[j] = float(uint64_t(s) * left);
      NR[j] = float(uint64_t(s) * right);
    }
  }
  // The outer planes are placed just outside the cell, so the first and last intervals also cover
  // the gaps between cell and faces.
  pos[0] = cmin - tolerance(cmin, 1e-6f, 1e-6f);
  pos[48] = cmax + tolerance(cmax, 1e-6f, 1e-6f);
  for (int j = 1; j <= 47; j++) pos[j] = fmin + float(j) * w;
  const float f = float(emptySideFactor);
  if (minBins[0] == 0) NL[0] *= f, NR[0] *= f;
  if (maxBins[49] == 0) NL[48] *= f, NR[48] *= f;
  float AL[49], AR[49];
  for (int j = 0; j < 49; j++) {
    const float dl = pos[j] - cmin, dr = cmax - pos[j];
    AL[j] = e1 * dl + e1 * e2 + dl * e2;
    AR[j] = e1 * dr + e1 * e2 + dr * e2;
  }
  float bestCost = FLT_MAX, bestPos = cmin;
  // Between two planes counts and areas are taken as linear, which makes the cost a quadratic in t
  // from 0 to 1.
  for (int j = 0; j < 48; j++) {
    const float W = std::max(pos[j + 1] - pos[j], 0.0f);
    const float dNL = NL[j + 1] - NL[j], dNR = NR[j + 1] - NR[j];
    const float dAL = AL[j + 1] - AL[j], dAR = AR[j + 1] - AR[j];
    auto cost = [&](float t) { return (NL[j] + dNL * t) * (AL[j] + dAL * t) + (NR[j] + dNR * t) * (AR[j] + dAR * t); };
    const float c2 = dNL * dAL + dNR * dAR;
    const float c1 = AL[j] * dNL + AR[j] * dNR + NL[j] * dAL + NR[j] * dAR;
    float c, p;
    const float tStar = -c1 / (2.0f * c2);
    // Only an upward parabola has its minimum at the vertex: c2 = 4 and c1 = -6 give t = 0.75.
    // Otherwise, or with the vertex outside the interval, the cheaper end is the minimum.
    if (c2 > 0 && tStar >= -1e-6f && tStar <= 1.00000095f) {
      c = cost(tStar);
      p = pos[j] + tStar * W;
    } else {
      const float f0 = cost(0.0f), f1 = cost(1.0f);
      c = std::min(f0, f1);
      p = f1 < f0 ? pos[j] + W : pos[j];
    }
    if (c < bestCost) {
      bestCost = c;
      bestPos = p;
    }
  }
  // Nothing below the start value (only infinities or NaN): no plane.
  if (!(bestCost < FLT_MAX)) return BinnedResult{bestPos, INFINITY};
  // The best plane is at the cell's border with nothing beyond it, so it would separate no faces.
  if ((bestPos == pos[0] && NL[0] < 1e-6f) || (bestPos == pos[48] && NR[48] < 1e-6f))
    return BinnedResult{bestPos, INFINITY};
  // The cell's half area is the same for each candidate, so dividing by it and adding the
  // traversal cost can wait until the winner is known.
  return BinnedResult{bestPos, bestCost * intersectionCost / (Ea * (e1 + e2) + e1 * e2) + traversalCost};
}


// The calls in chooseSplit() and partitionFacesWithEvents() link against these, so they must
// follow any change to the signatures above.
template float DefaultSDTreeBunch::findSplitClassic(const StaticBox&, const StaticBox&, int, const ListRef&, int,
                                                    SplitChoice&) const;
template void DefaultSDTreeBunch::makeEvents(const StaticBox&, const FaceList&, int, int, int, EventBlock&);
template void DefaultSDTreeBunch::sortEvents(SplitEvent*, int);
template SweepResult DefaultSDTreeBunch::sweepEvents(const StaticBox&, const EventBlock&, int) const;
template BinnedResult DefaultSDTreeBunch::findSplitBinned(const StaticBox&, const StaticBox&, int, const ListRef&,
                                                         int) const;

}  // namespace TeskRaycast
