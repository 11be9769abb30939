#include "geometry/nurbs/TrimVertexGraph.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TUtils {
namespace {

using PiecePair = std::pair<int32_t, int32_t>;

// Tests the piece (e0, e1) of a B edge against A's current chain.
void testPiece(VertexGraph& g, int32_t& aStart, int32_t e0, int32_t e1, std::vector<PiecePair>& stack,
               size_t walkLimit) {
  std::vector<ClipVertex>& v = g.vertices;
  int32_t a = aStart, an = v[size_t(a)].nextA;
  for (size_t step = 0; step < walkLimit && a >= 0 && an >= 0; step++) {
    const DomainPoint& p0 = v[size_t(e0)].point;
    const DomainPoint& p1 = v[size_t(e1)].point;
    if (segmentsCrossProperly(p0, p1, v[size_t(a)].point, v[size_t(an)].point)) {
      g.crossed = true;
      const auto k = int32_t(v.size());
      ClipVertex x{a, an, e0, e1, {}};
      if (!lineIntersection(p0, p1, v[size_t(a)].point, v[size_t(an)].point, x.point)) x.point = p1;
      v.push_back(x);
      v[size_t(a)].nextA = k;
      v[size_t(an)].prevA = k;
      v[size_t(e0)].nextB = k;
      v[size_t(e1)].prevB = k;
      stack.push_back({e0, k});
      stack.push_back({k, e1});
      return;
    }
    const int32_t bAfter = v[size_t(e1)].nextB;
    const int32_t aAfter = v[size_t(an)].nextA;
    if (pointStrictlyInsideSegment(v[size_t(a)].point, v[size_t(an)].point, p1)) {
      // B's vertex e1 on A's edge: spliced into A where B passes through.
      if (bAfter >= 0 && orientationSign(v[size_t(a)].point, v[size_t(an)].point, p0) !=
                             orientationSign(v[size_t(a)].point, v[size_t(an)].point, v[size_t(bAfter)].point)) {
        g.touched = true;
        v[size_t(e1)].nextA = an;
        v[size_t(e1)].prevA = a;
        v[size_t(a)].nextA = e1;
        v[size_t(an)].prevA = e1;
      }
    } else if (pointStrictlyInsideSegment(p0, p1, v[size_t(an)].point)) {
      // A's vertex an on B's piece: spliced into B; the piece stays whole.
      if (aAfter >= 0 && orientationSign(p0, p1, v[size_t(a)].point) != orientationSign(p0, p1, v[size_t(aAfter)].point)) {
        g.touched = true;
        v[size_t(an)].nextB = e1;
        v[size_t(an)].prevB = e0;
        v[size_t(e0)].nextB = an;
        v[size_t(e1)].prevB = an;
      }
    } else if (pointsCoincide(p1, v[size_t(an)].point) && !isIntersectionVertex(v[size_t(e1)]) &&
               !isIntersectionVertex(v[size_t(an)]) && bAfter >= 0 && aAfter >= 0 && e1 != an &&
               boundariesCrossAtVertex(p1, p0, v[size_t(bAfter)].point, v[size_t(a)].point, v[size_t(aAfter)].point)) {
      // Shared vertex: B's e1 takes A's an's place in A's chain.
      g.touched = true;
      if (an == aStart) aStart = a;
      v[size_t(a)].nextA = e1;
      v[size_t(aAfter)].prevA = e1;
      v[size_t(e1)].prevA = a;
      v[size_t(e1)].nextA = aAfter;
      v[size_t(an)].prevA = v[size_t(an)].nextA = -1;
      an = e1;
    }
    a = an;
    an = v[size_t(a)].nextA;
    if (a == aStart) return;
  }
}

// Segment p-q crosses no edge of the polygon, passes over none of its
// vertices and ends on none of its edges' insides.
bool bridgeClearOf(const DomainPoint& p, const DomainPoint& q, const Polyline& poly) {
  for (size_t i = 0; i < poly.size(); i++) {
    const DomainPoint& s = poly[i];
    const DomainPoint& t = poly[(i + 1) % poly.size()];
    if (segmentsCrossProperly(p, q, s, t)) return false;
    if (pointStrictlyInsideSegment(p, q, s)) return false;
    if (pointStrictlyInsideSegment(s, t, p) || pointStrictlyInsideSegment(s, t, q)) return false;
  }
  return true;
}

// Twice the signed area of poly[from, to) closed.
double doubledArea(const Polyline& poly, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; i++) {
    const DomainPoint& c = poly[i];
    const DomainPoint& n = poly[i + 1 < to ? i + 1 : from];
    s += (n.x + c.x) * (n.y - c.y);
  }
  return s;
}

size_t rightmostVertex(const Polyline& poly) {
  size_t best = 0;
  for (size_t i = 1; i < poly.size(); i++)
    if (poly[i].x > poly[best].x) best = i;
  return best;
}

}  // namespace

void buildVertexGraph(const Polyline& a, const Polyline& b, VertexGraph& graph) {
  graph = {};
  if (a.empty() || b.empty()) return;
  const auto nA = int32_t(a.size()), nB = int32_t(b.size());
  std::vector<ClipVertex>& v = graph.vertices;
  v.resize(size_t(nA + nB));
  for (int32_t i = 0; i < nA; i++) v[size_t(i)] = {i == 0 ? nA - 1 : i - 1, i == nA - 1 ? 0 : i + 1, -1, -1, a[size_t(i)]};
  for (int32_t j = 0; j < nB; j++)
    v[size_t(nA + j)] = {-1, -1, j == 0 ? nA + nB - 1 : nA + j - 1, j == nB - 1 ? nA : nA + j + 1, b[size_t(j)]};
  int32_t aStart = 0;
  // Each crossing splits one piece in two and adds one vertex; a graph past
  // every pair of edges crossing once is degenerate input, and stops.
  const size_t maxVertices = size_t(nA + nB) + 2 * size_t(nA) * size_t(nB) + 4;
  std::vector<PiecePair> stack;
  int32_t bCur = nA, bNext = v[size_t(nA)].nextB;
  // Around B once: its pieces grow with the crossings, the graph's size
  // bounds the walk.
  for (size_t step = 0; step < maxVertices; step++) {
    stack.push_back({bCur, bNext});
    while (!stack.empty()) {
      const PiecePair piece = stack.back();
      stack.pop_back();
      if (v.size() >= maxVertices) continue;
      testPiece(graph, aStart, piece.first, piece.second, stack, 2 * v.size() + 2);
    }
    bCur = bNext;
    bNext = v[size_t(bCur)].nextB;
    if (bCur == nA) break;
  }
}

void traceVertexGraph(const VertexGraph& graph, std::vector<TracedLoop>& loops) {
  const std::vector<ClipVertex>& v = graph.vertices;
  std::vector<char> onA(v.size(), 0), onB(v.size(), 0);
  const size_t limit = 2 * v.size();
  for (size_t s = 0; s < v.size(); s++) {
    if (v[s].nextA == -1 || onA[s]) continue;
    TracedLoop loop;
    auto c = int32_t(s);
    bool followA = true, closed = false;
    for (size_t step = 0; step < limit; step++) {
      loop.points.push_back(v[size_t(c)].point);
      int32_t n;
      if (followA) {
        onA[size_t(c)] = 1;
        n = v[size_t(c)].nextA;
      } else {
        onB[size_t(c)] = 1;
        n = v[size_t(c)].prevB;
      }
      if (n < 0) break;
      loop.doubledArea += (v[size_t(n)].point.x + v[size_t(c)].point.x) * (v[size_t(n)].point.y - v[size_t(c)].point.y);
      c = n;
      if (isIntersectionVertex(v[size_t(n)])) followA = !followA;
      if (c == int32_t(s)) {
        closed = true;
        break;
      }
    }
    if (closed) loops.push_back(std::move(loop));
  }
}

int32_t polygonDifference(const Polyline& a, const Polyline& b, PolylineList& out, PolylineList* interiorHoles) {
  if (a.empty()) return DIFFERENCE_A_IN_B;
  if (b.empty()) {
    out.push_back(a);
    return DIFFERENCE_DISJOINT;
  }
  VertexGraph graph;
  buildVertexGraph(a, b, graph);
  if (graph.crossed || graph.touched) {
    std::vector<TracedLoop> loops;
    traceVertexGraph(graph, loops);
    for (TracedLoop& loop : loops)
      if (loop.doubledArea + EPS < 0) out.push_back(std::move(loop.points));
    return DIFFERENCE_TRACED;
  }
  if (std::all_of(a.begin(), a.end(), [&](const DomainPoint& p) { return pointInPolygon(b, p); }))
    return DIFFERENCE_A_IN_B;
  if (std::all_of(b.begin(), b.end(), [&](const DomainPoint& p) { return pointInPolygon(a, p); })) {
    out.push_back(a);
    if (interiorHoles)
      interiorHoles->push_back(b);
    else
      bridgeHoles(out.back(), {b});
    return DIFFERENCE_B_IN_A;
  }
  out.push_back(a);
  return DIFFERENCE_DISJOINT;
}

double bridgeHoles(Polyline& polygon, const PolylineList& holes) {
  // Rightmost holes first, each bridged from its rightmost vertex to the
  // nearest polygon vertex the bridge sees past every boundary on hand.
  std::vector<size_t> order;
  for (size_t h = 0; h < holes.size(); h++)
    if (holes[h].size() >= 3) order.push_back(h);
  std::sort(order.begin(), order.end(),
            [&](size_t l, size_t r) { return holes[l][rightmostVertex(holes[l])].x > holes[r][rightmostVertex(holes[r])].x; });
  double unbridged = 0;
  std::vector<size_t> candidates, origins;
  for (size_t k = 0; k < order.size(); k++) {
    const Polyline& hole = holes[order[k]];
    // The hole's vertices rightmost first, each tried against the polygon's
    // vertices nearest first (a vertex on the polygon's boundary bridges
    // nothing, so the next one is tried).
    origins.resize(hole.size());
    for (size_t j = 0; j < hole.size(); j++) origins[j] = j;
    std::sort(origins.begin(), origins.end(), [&](size_t l, size_t r) { return hole[l].x > hole[r].x; });
    size_t ia = polygon.size(), ib = 0;
    for (size_t j : origins) {
      const DomainPoint q = hole[j];
      candidates.resize(polygon.size());
      for (size_t i = 0; i < polygon.size(); i++) candidates[i] = i;
      auto dist = [&](size_t i) { return std::hypot(polygon[i].x - q.x, polygon[i].y - q.y); };
      std::sort(candidates.begin(), candidates.end(), [&](size_t l, size_t r) { return dist(l) < dist(r); });
      for (size_t i : candidates) {
        const DomainPoint p = polygon[i];
        if (pointsCoincide(p, q) || !bridgeClearOf(p, q, polygon) || !bridgeClearOf(p, q, hole)) continue;
        bool clear = true;
        for (size_t m = k + 1; m < order.size() && clear; m++) clear = bridgeClearOf(p, q, holes[order[m]]);
        if (clear) {
          ia = i;
          break;
        }
      }
      if (ia < polygon.size()) {
        ib = j;
        break;
      }
    }
    if (ia == polygon.size()) {
      unbridged -= doubledSignedArea(hole) / 2;
      continue;
    }
    // polygon[..ia], the hole against its own direction from ib back to ib,
    // then polygon[ia..]: the hole runs counter-clockwise inside.
    Polyline joined;
    joined.reserve(polygon.size() + hole.size() + 2);
    joined.insert(joined.end(), polygon.begin(), polygon.begin() + std::ptrdiff_t(ia) + 1);
    for (size_t j = 0; j <= hole.size(); j++) joined.push_back(hole[(ib + hole.size() - j % hole.size()) % hole.size()]);
    joined.insert(joined.end(), polygon.begin() + std::ptrdiff_t(ia), polygon.end());
    polygon = std::move(joined);
  }
  return unbridged;
}

void splitAtPinches(Polyline polygon, PolylineList& out) {
  // A vertex that comes back exactly (the trace passes a shared vertex
  // twice) splits the loop in two when both halves are clockwise; a bridge
  // comes back too, but its hole half runs counter-clockwise and stays.
  std::vector<size_t> byPoint(polygon.size());
  for (size_t i = 0; i < polygon.size(); i++) byPoint[i] = i;
  std::sort(byPoint.begin(), byPoint.end(), [&](size_t l, size_t r) {
    return polygon[l].x != polygon[r].x ? polygon[l].x < polygon[r].x
                                        : polygon[l].y != polygon[r].y ? polygon[l].y < polygon[r].y : l < r;
  });
  for (size_t k = 1; k < byPoint.size(); k++) {
    const size_t i = byPoint[k - 1], j = byPoint[k];
    if (polygon[i].x != polygon[j].x || polygon[i].y != polygon[j].y || j - i < 3 || polygon.size() - (j - i) < 3)
      continue;
    Polyline rotated(polygon.begin() + std::ptrdiff_t(i), polygon.end());
    rotated.insert(rotated.end(), polygon.begin(), polygon.begin() + std::ptrdiff_t(i));
    const size_t cut = j - i;
    if (doubledArea(rotated, 0, cut) + EPS < 0 && doubledArea(rotated, cut, rotated.size()) + EPS < 0) {
      splitAtPinches(Polyline(rotated.begin(), rotated.begin() + std::ptrdiff_t(cut)), out);
      splitAtPinches(Polyline(rotated.begin() + std::ptrdiff_t(cut), rotated.end()), out);
      return;
    }
  }
  out.push_back(std::move(polygon));
}

}  // namespace TUtils
