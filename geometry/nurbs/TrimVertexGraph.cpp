#include "geometry/nurbs/TrimVertexGraph.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TUtils {
namespace {

using PiecePair = std::pair<int32_t, int32_t>;

// Tests the piece (e0, e1) of a B edge against A's current chain. Every
// contact becomes a vertex of both chains: a proper crossing a new vertex,
// a B vertex inside an A edge or an A vertex inside a B piece is spliced
// into the other chain, and a B vertex on an A vertex takes that vertex's
// place in A. A vertex that is already on both chains (the other boundary
// passing a point twice) is left as it is.
void testPiece(VertexGraph& g, int32_t& aStart, int32_t e0, int32_t e1, std::vector<PiecePair>& stack,
               size_t walkLimit) {
  std::vector<ClipVertex>& v = g.vertices;
  int32_t a = aStart, an = v[size_t(a)].nextA;
  // Vertex x between a and an in A's chain, or between e0 and e1 in B's,
  // and the piece tested as its two halves.
  auto insertIntoA = [&](int32_t x) {
    v[size_t(x)].prevA = a;
    v[size_t(x)].nextA = an;
    v[size_t(a)].nextA = x;
    v[size_t(an)].prevA = x;
  };
  auto splitPiece = [&](int32_t x) {
    v[size_t(x)].prevB = e0;
    v[size_t(x)].nextB = e1;
    v[size_t(e0)].nextB = x;
    v[size_t(e1)].prevB = x;
    stack.push_back({e0, x});
    stack.push_back({x, e1});
  };
  for (size_t step = 0; step < walkLimit && a >= 0 && an >= 0; step++) {
    const DomainPoint& p0 = v[size_t(e0)].point;
    const DomainPoint& p1 = v[size_t(e1)].point;
    if (segmentsCrossProperly(p0, p1, v[size_t(a)].point, v[size_t(an)].point)) {
      g.crossed = true;
      ClipVertex x;
      if (!lineIntersection(p0, p1, v[size_t(a)].point, v[size_t(an)].point, x.point)) x.point = p1;
      v.push_back(x);
      const auto k = int32_t(v.size() - 1);
      insertIntoA(k);
      splitPiece(k);
      return;
    }
    const bool e1Shared = isIntersectionVertex(v[size_t(e1)]), anShared = isIntersectionVertex(v[size_t(an)]);
    if (!e1Shared && pointStrictlyInsideSegment(v[size_t(a)].point, v[size_t(an)].point, p1)) {
      // B's vertex e1 on A's edge: spliced into A; the walk goes on with
      // the edge (e1, an), whose end may lie on the piece too.
      g.touched = true;
      insertIntoA(e1);
      an = e1;
    } else if (!anShared && pointStrictlyInsideSegment(p0, p1, v[size_t(an)].point)) {
      // A's vertex an on B's piece: spliced into B.
      g.touched = true;
      splitPiece(an);
      return;
    } else if (!e1Shared && !anShared && e1 != an && pointsCoincide(p1, v[size_t(an)].point)) {
      // Shared vertex: B's e1 takes A's an's place in A's chain.
      g.touched = true;
      const int32_t aAfter = v[size_t(an)].nextA;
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

// Marks which edges of one chain bound A minus B: keptA for the edge from a
// vertex to its nextA, keptB for the edge from a vertex to its nextB. The
// chain is cut into runs at the vertices both chains share; a run touches
// the other boundary only at its ends, so one point decides it: a vertex of
// the run's own, or the midpoint of a run of one edge. A run of one edge
// whose ends the other chain joins by an edge of its own lies on the other
// boundary: an A edge there is kept when B runs the other way (B's inside
// lies outside A), a B edge never (the A edge or nothing bounds the
// difference there). Elsewhere an A run is kept outside B, a B run inside A;
// past a proper crossing (the vertices from firstCrossing on) a run lies on
// the other side of the previous one, so only the first run and those after
// a touch need the point test.
void classifyChain(VertexGraph& g, bool chainA, const Polyline& other, int32_t firstCrossing) {
  std::vector<ClipVertex>& v = g.vertices;
  auto next = [&](int32_t i) { return chainA ? v[size_t(i)].nextA : v[size_t(i)].nextB; };
  auto setKept = [&](int32_t i, bool keep) { (chainA ? v[size_t(i)].keptA : v[size_t(i)].keptB) = keep; };
  auto keepAt = [&](const DomainPoint& p) { return pointInPolygon(other, p) != chainA; };
  int32_t first = -1;
  for (size_t i = 0; i < v.size() && first < 0; i++)
    if (next(int32_t(i)) >= 0) first = int32_t(i);
  if (first < 0) return;
  const size_t limit = v.size() + 1;
  int32_t start = first;
  for (size_t step = 0; step < limit && start >= 0 && !isIntersectionVertex(v[size_t(start)]); step++) {
    start = next(start);
    if (start == first) break;
  }
  if (start < 0) return;
  if (!isIntersectionVertex(v[size_t(start)])) {
    // No shared vertex: the whole chain lies on one side.
    const bool keep = keepAt(v[size_t(first)].point);
    int32_t i = first;
    for (size_t step = 0; step < limit && i >= 0; step++) {
      setKept(i, keep);
      if ((i = next(i)) == first) break;
    }
    return;
  }
  int32_t s = start;
  int inside = -1;  // of the previous run, when known
  for (size_t runs = 0; runs < limit; runs++) {
    int32_t t = next(s);
    size_t length = 1;
    while (t >= 0 && !isIntersectionVertex(v[size_t(t)]) && length < limit) {
      t = next(t);
      length++;
    }
    if (t < 0 || length >= limit) return;  // not a closed chain: its edges stay dropped
    const ClipVertex& sv = v[size_t(s)];
    const bool alongSame = length == 1 && (chainA ? sv.nextB == t : sv.nextA == t);
    const bool alongOpposite = length == 1 && (chainA ? sv.prevB == t : sv.prevA == t);
    bool keep;
    if (alongSame || alongOpposite) {
      keep = chainA && alongOpposite;
      inside = -1;
    } else {
      if (inside >= 0 && s >= firstCrossing) {
        inside = !inside;
      } else if (length > 1) {
        inside = pointInPolygon(other, v[size_t(next(s))].point);
      } else {
        const DomainPoint& p = sv.point;
        const DomainPoint& q = v[size_t(t)].point;
        inside = pointInPolygon(other, {0.5 * (p.x + q.x), 0.5 * (p.y + q.y)});
      }
      keep = bool(inside) != chainA;
    }
    // A run from the only shared vertex ends where it starts.
    int32_t i = s;
    do {
      setKept(i, keep);
      i = next(i);
    } while (i != t);
    s = t;
    if (s == start) break;
  }
}

// The counter-clockwise turn from direction r to w, as an order: 0 for
// angles in (0, pi], 1 for (pi, 2 pi] (w along r comes last).
int turnHalf(double rx, double ry, double wx, double wy) {
  const double c = rx * wy - ry * wx;
  return c > 0 || (c == 0 && rx * wx + ry * wy < 0) ? 0 : 1;
}

// True when, turning counter-clockwise from r, w1 comes before w2.
bool turnsBefore(double rx, double ry, double w1x, double w1y, double w2x, double w2y) {
  const int h1 = turnHalf(rx, ry, w1x, w1y), h2 = turnHalf(rx, ry, w2x, w2y);
  if (h1 != h2) return h1 < h2;
  return w1x * w2y - w1y * w2x > 0;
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
  classifyChain(graph, true, b, nA + nB);
  classifyChain(graph, false, a, nA + nB);
}

void traceVertexGraph(const VertexGraph& graph, std::vector<TracedLoop>& loops) {
  const std::vector<ClipVertex>& v = graph.vertices;
  // An edge is named by its kind and the vertex it leaves in its chain's
  // own direction: A edge i runs from i to nextA, B edge i from nextB back
  // to i.
  struct Edge {
    bool alongA;
    int32_t id;
    bool operator==(const Edge&) const = default;
  };
  std::vector<char> usedA(v.size(), 0), usedB(v.size(), 0);
  auto from = [&](Edge e) { return e.alongA ? e.id : v[size_t(e.id)].nextB; };
  auto to = [&](Edge e) { return e.alongA ? v[size_t(e.id)].nextA : e.id; };
  auto used = [&](Edge e) -> char& { return e.alongA ? usedA[size_t(e.id)] : usedB[size_t(e.id)]; };
  const size_t limit = 2 * v.size();
  auto trace = [&](Edge first) {
    TracedLoop loop;
    Edge e = first;
    used(e) = 1;
    bool closed = false;
    for (size_t step = 0; step < limit; step++) {
      const int32_t c = from(e), n = to(e);
      loop.points.push_back(v[size_t(c)].point);
      loop.doubledArea += (v[size_t(n)].point.x + v[size_t(c)].point.x) * (v[size_t(n)].point.y - v[size_t(c)].point.y);
      // The edges that leave n on the difference's boundary; the loop's
      // first edge stays open so that the loop can close on it.
      Edge out[2];
      int count = 0;
      const ClipVertex& nv = v[size_t(n)];
      if (nv.nextA >= 0 && nv.keptA && (!usedA[size_t(n)] || first == Edge{true, n})) out[count++] = {true, n};
      if (nv.prevB >= 0 && v[size_t(nv.prevB)].keptB && (!usedB[size_t(nv.prevB)] || first == Edge{false, nv.prevB}))
        out[count++] = {false, nv.prevB};
      if (count == 0) break;
      if (count == 2) {
        // Two pieces of the difference meet at n: the inside lies right of
        // the way in, so the edge that bounds the same piece is the first
        // one turning counter-clockwise from the way back.
        const DomainPoint& p = v[size_t(c)].point;
        const DomainPoint& q = nv.point;
        const DomainPoint& w0 = v[size_t(to(out[0]))].point;
        const DomainPoint& w1 = v[size_t(to(out[1]))].point;
        if (turnsBefore(p.x - q.x, p.y - q.y, w1.x - q.x, w1.y - q.y, w0.x - q.x, w0.y - q.y)) out[0] = out[1];
      }
      e = out[0];
      if (e == first) {
        closed = true;
        break;
      }
      used(e) = 1;
    }
    if (closed) loops.push_back(std::move(loop));
  };
  for (size_t s = 0; s < v.size(); s++)
    if (v[s].nextA >= 0 && v[s].keptA && !usedA[s]) trace({true, int32_t(s)});
  for (size_t s = 0; s < v.size(); s++)
    if (v[s].nextB >= 0 && v[s].keptB && !usedB[s]) trace({false, int32_t(s)});
}

int32_t polygonDifference(const Polyline& a, const Polyline& b, PolylineList& out, PolylineList* interiorHoles) {
  if (a.empty()) return DIFFERENCE_A_IN_B;
  if (b.empty()) {
    out.push_back(a);
    return DIFFERENCE_DISJOINT;
  }
  // The graph takes every vertex as a corner: repeated points (the cuts of
  // the partition leave them) would make edges of no length.
  auto corners = [](const Polyline& p) {
    Polyline c = p;
    removeConsecutiveDuplicates(c);
    while (c.size() > 1 && pointsCoincide(c.back(), c.front())) c.pop_back();
    return c;
  };
  const Polyline ca = corners(a), cb = corners(b);
  // Fewer than three corners enclose nothing.
  if (ca.size() < 3) return DIFFERENCE_A_IN_B;
  if (cb.size() < 3) {
    out.push_back(a);
    return DIFFERENCE_DISJOINT;
  }
  VertexGraph graph;
  buildVertexGraph(ca, cb, graph);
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
