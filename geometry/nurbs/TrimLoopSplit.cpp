/*
 * Cuts closed polygons by an axis line into closed pieces for the two sides. A splitter walks one
 * loop and records where it changes side, sorts those crossings along the line, then assembles the
 * pieces of side 1 and, with the order reversed, those of side 0. A piece alternates between
 * stretches of the loop and straight joins on the line until it is back at its first crossing. The
 * region cuts run one splitter per polygon.
 */
#include "geometry/nurbs/TrimLoopSplit.h"

#include "geometry/nurbs/DomainPartition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace TUtils {

namespace {

struct SplitCrossing {
  uint8_t entering;  // 1: the walk passes from side 0 into side 1 here
  int32_t index;     // first point of the closed sequence after the crossing
  double position;   // along coordinate on the line
  int32_t rank;      // place in the current order
  uint8_t visited;
};

// The cut of one loop at across = c; Across picks the across coordinate, the
// other one is along.
template <bool AcrossX>
class LineSplitter {
public:
  LineSplitter(double c, const Polyline& loop, PolylineList& side0Out, PolylineList& side1Out)
      : cut(c), loop(loop), side0Out(side0Out), side1Out(side1Out) {}

  void run() {
    const int n = int(loop.size());
    if (n == 0) return;
    // The first point clearly off the line gives the starting side, which the points before it
    // take over. If the whole loop lies on the line, i reaches n and i % n falls back to point 0.
    int i = 0;
    while (i < n && !(std::fabs(across(loop[size_t(i)]) - cut) >= EPS)) i++;
    const int firstSide = cut < across(loop[size_t(i % n)]) ? 1 : 0;
    crossings.reserve(size_t(n / 2));
    int side = firstSide;
    for (int j = 1; j <= n; j++) {
      const DomainPoint& cur = q(j);
      int newSide;
      // A closing point on the line takes firstSide, so the walk ends on the side where it began.
      // Crossings therefore come in an even number and alternate, in walk order, between entering
      // and leaving side 1.
      if (std::fabs(across(cur) - cut) < EPS)
        newSide = j == n ? firstSide : side;
      else
        newSide = cut < across(cur) ? 1 : 0;
      if (newSide != side) {
        const DomainPoint& prev = q(j - 1);
        double position = along(cur);
        // Linear interpolation at the cut: cut 2 between (across 1, along 0) and (across 5, along
        // 8) gives 8 * 1 / 4 = 2. Equal across values would divide by zero.
        if (across(prev) != across(cur))
          position = along(prev) + (along(cur) - along(prev)) * (cut - across(prev)) / (across(cur) - across(prev));
        crossings.push_back({uint8_t(newSide == 1), j, position, 0, 0});
        side = newSide;
      }
    }
    crossingCount = int(crossings.size());
    if (crossingCount == 0) {
      (firstSide ? side1Out : side0Out).push_back(loop);
      return;
    }
    order.reserve(size_t(crossingCount));
    for (int k = 0; k < crossingCount; k++) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return crossings[size_t(a)].position + EPS < crossings[size_t(b)].position;
    });
    // Puts a crossing into side 1 at rank 0, where assemble's pairing needs it. When crossings
    // alternate along the line, the reversal further down does the same for side 0.
    if (!crossings[size_t(order[0])].entering) std::reverse(order.begin(), order.end());
    setRanks();
    assemble(1, side1Out);
    std::reverse(order.begin(), order.end());
    setRanks();
    assemble(0, side0Out);
  }

private:
  static double across(const DomainPoint& p) { return AcrossX ? p.x : p.y; }
  static double along(const DomainPoint& p) { return AcrossX ? p.y : p.x; }
  DomainPoint linePoint(double position) const {
    return AcrossX ? DomainPoint{cut, position} : DomainPoint{position, cut};
  }
  // The closed sequence q[0..n], q[n] = p[0].
  const DomainPoint& q(int j) const { return loop[size_t(j == int(loop.size()) ? 0 : j)]; }

  void setRanks() {
    for (int k = 0; k < crossingCount; k++) crossings[size_t(order[size_t(k)])].rank = k;
  }

  // q[a..b]; past the end of the loop, q[a..n] then q[0..b].
  void appendRange(Polyline& piece, int a, int b) const {
    const int n = int(loop.size());
    if (b >= a) {
      for (int j = a; j <= b; j++) piece.push_back(q(j));
    } else {
      for (int j = a; j <= n; j++) piece.push_back(q(j));
      for (int j = 0; j <= b; j++) piece.push_back(q(j));
    }
  }

  // Square (0,0), (4,0), (4,4), (0,4) cut at x = 2: the loop enters side 1 before point 1 and
  // leaves it before point 3. Side 1 takes points 1 and 2, then the line points (2,4) and (2,0),
  // which lead back to the starting crossing and close the piece.
  void assemble(int s, PolylineList& out) {
    const int count = crossingCount;
    for (SplitCrossing& c : crossings) c.visited = 0;
    int k = 0;
    while (k < count) {
      const int a = order[size_t(k)];
      if (crossings[size_t(a)].entering != s) {
        k++;
        continue;
      }
      k += 2;
      if (crossings[size_t(a)].visited) continue;
      crossings[size_t(a)].visited = 1;
      out.emplace_back();
      Polyline& piece = out.back();
      int next = (a + 1) % count;
      appendRange(piece, crossings[size_t(a)].index, crossings[size_t(next)].index - 1);
      int cur = next;
      int toggle = 0;
      // Each step visits a crossing; crossings that do not pair up (ties on
      // the line in a degenerate loop) must not walk forever.
      for (int steps = 0; cur != a && steps <= 2 * count; steps++) {
        SplitCrossing& c = crossings[size_t(cur)];
        c.visited = 1;
        if (toggle == 0) {
          // The partner is one rank lower, so ranks pair up as (0,1), (2,3) and so on; adding
          // count keeps the index from going negative at rank 0.
          const int partner = order[size_t((c.rank - 1 + count) % count)];
          piece.push_back(linePoint(c.position));
          piece.push_back(linePoint(crossings[size_t(partner)].position));
          cur = partner;
        } else {
          next = (cur + 1) % count;
          appendRange(piece, c.index, crossings[size_t(next)].index - 1);
          cur = next;
        }
        toggle ^= 1;
      }
    }
  }

  std::vector<SplitCrossing> crossings;
  std::vector<int32_t> order;
  int crossingCount = 0;
  double cut;
  const Polyline& loop;
  PolylineList& side0Out;
  PolylineList& side1Out;
};

template <bool AcrossX>
void splitRegions(double c, const DomainNode& node, DomainNode& child0, DomainNode& child1) {
  // A region with nothing on one side still keeps an entry there, so index i means the same region
  // in the node and both children.
  const size_t count = node.regions.size();
  child0.regions.resize(count);
  child1.regions.resize(count);
  for (size_t i = 0; i < count; i++) {
    const TrimRegionPolygons& r = node.regions[i];
    for (const Polyline& p : r.holes)
      LineSplitter<AcrossX>(c, p, child0.regions[i].holes, child1.regions[i].holes).run();
    for (const Polyline& p : r.outer)
      LineSplitter<AcrossX>(c, p, child0.regions[i].outer, child1.regions[i].outer).run();
  }
}

}  // namespace

void splitLoopAtY(double c, const Polyline& loop, PolylineList& low, PolylineList& high) {
  LineSplitter<false>(c, loop, low, high).run();
}

void splitLoopAtX(double c, const Polyline& loop, PolylineList& low, PolylineList& high) {
  LineSplitter<true>(c, loop, low, high).run();
}

void splitRegionsAtY(double c, const DomainNode& node, DomainNode& child0, DomainNode& child1) {
  splitRegions<false>(c, node, child0, child1);
}

void splitRegionsAtX(double c, const DomainNode& node, DomainNode& child0, DomainNode& child1) {
  splitRegions<true>(c, node, child0, child1);
}

}  // namespace TUtils
