/*
 * Turns the cells of a domain partition into triangles for the partition's sink. A walk over a
 * subtree splits undecided cells until they are final, then stitches whole cells between two
 * border chains and ear-clips the trim polygons of crossed ones. Both kinds take the points that
 * neighbours have along their sides, so that triangles on either side share their vertices.
 * Looking for those points may itself split neighbours, so the tree can grow during the walk;
 * unless transient nodes are kept, they are pruned at the end.
 */
#include "geometry/nurbs/CellTessellation.h"

#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/EarClipping.h"
#include "geometry/nurbs/TrimVertexGraph.h"

#include <algorithm>
#include <cmath>

namespace TUtils {
namespace {

// A polygon of a crossed cell and the hole pieces found wholly inside it,
// bridged in only once every hole of the region has been applied.
struct CellPolygon {
  Polyline polygon;
  PolylineList holes;
};

// Hands the pieces of an outer polygon minus hole h on, each with the
// interior holes that lie in it.
void subtractHole(CellPolygon& piece, const Polyline& hole, std::vector<CellPolygon>& next) {
  PolylineList out, interior;
  // A hole wholly inside cuts nothing off yet, so the piece goes on unchanged and just remembers
  // it.
  if (polygonDifference(piece.polygon, hole, out, &interior) == DIFFERENCE_B_IN_A) {
    piece.holes.push_back(hole);
    next.push_back(std::move(piece));
    return;
  }
  // When the hole covers the whole piece there is nothing in out, and the piece disappears along
  // with its interior holes.
  for (Polyline& p : out) {
    CellPolygon kept{std::move(p), {}};
    for (const Polyline& h : piece.holes)
      if (!h.empty() && pointInPolygon(kept.polygon, h.front())) kept.holes.push_back(h);
    next.push_back(std::move(kept));
  }
}

DomainPoint toDomain(const DomainPartition& partition, CellPoint p) {
  // CELL_UNIT scales the integer coordinates to 0..1 over the domain. Equal cell points give
  // identical doubles, so a corner shared by two cells comes out the same for both.
  return {(p.x * CELL_UNIT) * (partition.xMax - partition.xMin) + partition.xMin,
          (p.y * CELL_UNIT) * (partition.yMax - partition.yMin) + partition.yMin};
}

// The points strictly inside side k of the cell that a neighbour's
// triangles have there, ascending along the side: the corners of finer
// cells, and the trim points that crossed neighbours have on the side's
// line (a hole's corner that touches the line without crossing it leaves
// the neighbour's polygon with a vertex there).
Polyline sidePoints(DomainPartition& partition, const DomainNode& node, int k) {
  const CellBox edge = cellEdge(node.box, k);
  Polyline points;
  // Goes first because it splits undecided neighbours along the side; the walk below reads only
  // final leaves.
  for (CellPoint p : gatherEdgePoints(partition, edge)) points.push_back(toDomain(partition, p));
  const CellRect r = cellRectangle(partition, edge);
  const bool vertical = edge.x0 == edge.x1;
  const double line = vertical ? r.x0 : r.y0, from = vertical ? r.y0 : r.x0, to = vertical ? r.y1 : r.x1;
  auto along = [&](const DomainPoint& q) { return vertical ? q.y : q.x; };
  std::vector<const DomainNode*> stack{partition.root};
  while (!stack.empty()) {
    const DomainNode* n = stack.back();
    stack.pop_back();
    CellBox overlap;
    cellBoxIntersection(edge, n->box, overlap);
    // The side is a segment, so one zero extent is expected. Two mean that the box touches it in a
    // mere point.
    if (overlap.x1 < overlap.x0 || overlap.y1 < overlap.y0 || (overlap.x1 == overlap.x0 && overlap.y1 == overlap.y0))
      continue;
    if (n->child1) stack.push_back(n->child1);
    if (n->child0) stack.push_back(n->child0);
    if (n == &node || !n->isLeaf() || n->splitState != SPLIT_NEVER || n->trimClass != TRIMS_CROSS_CELL) continue;
    for (const TrimRegionPolygons& region : n->regions)
      for (const PolylineList* pieces : {&region.outer, &region.holes})
        for (const Polyline& piece : *pieces)
          for (const DomainPoint& q : piece) {
            const double across = vertical ? q.x : q.y;
            // Points within EPS of the side's line are taken and moved exactly onto it, because
            // insertInto compares side coordinates for equality. The ends are excluded, being the
            // cell's own corners.
            if (std::fabs(across - line) < EPS && from < along(q) && along(q) < to)
              points.push_back(vertical ? DomainPoint{line, q.y} : DomainPoint{q.x, line});
          }
  }
  std::sort(points.begin(), points.end(), [&](const DomainPoint& a, const DomainPoint& b) { return along(a) < along(b); });
  // A finer cell's corner and a trim point can coincide, and a trim point can occur in several
  // pieces; sorting brings them together so that one is left.
  points.erase(std::unique(points.begin(), points.end(),
                           [&](const DomainPoint& a, const DomainPoint& b) { return along(a) == along(b); }),
               points.end());
  return points;
}

// The side points of the cell, in the domain: a clipped polygon takes
// those that fall inside its edges along the sides, as a stitched cell
// does, so that no T-junction opens there.
struct CellSides {
  // Collecting the points may split neighbouring cells, so this can change the tree.
  CellSides(DomainPartition& partition, const DomainNode& node) : rect(cellRectangle(partition, node.box)) {
    for (int k = 0; k < 4; k++) points[k] = sidePoints(partition, node, k);
  }
  // Polygon edges along a side get that side's points strictly between
  // their ends, in the edge's direction.
  void insertInto(Polyline& polygon) const {
    if (points[0].empty() && points[1].empty() && points[2].empty() && points[3].empty()) return;
    Polyline out;
    out.reserve(polygon.size());
    for (size_t i = 0; i < polygon.size(); i++) {
      const DomainPoint p = polygon[i], q = polygon[(i + 1) % polygon.size()];
      out.push_back(p);
      // In the numbering of cellEdge: even sides are vertical, odd ones horizontal.
      const double side[4] = {rect.x0, rect.y1, rect.x1, rect.y0};
      for (int k = 0; k < 4; k++) {
        const bool vertical = k % 2 == 0;
        const double a = vertical ? p.x : p.y, b = vertical ? q.x : q.y;
        // The comparison is exact, so an edge counts as lying on the side only when both its ends
        // carry the side's coordinate.
        if (a != side[k] || b != side[k] || points[k].empty()) continue;
        const double from = vertical ? p.y : p.x, to = vertical ? q.y : q.x;
        auto along = [&](const DomainPoint& r) { return vertical ? r.y : r.x; };
        const size_t start = out.size();
        for (const DomainPoint& r : points[k])
          if (std::min(from, to) < along(r) && along(r) < std::max(from, to)) out.push_back(r);
        // The stored points ascend. For an edge running from y = 1 down to 0 with points at 0.25
        // and 0.5, they are turned round to follow the edge as 0.5, 0.25.
        if (from > to) std::reverse(out.begin() + std::ptrdiff_t(start), out.end());
        break;
      }
    }
    polygon = std::move(out);
  }
  CellRect rect;
  Polyline points[4];  // per side, ascending
};

}  // namespace

void emitCellTriangle(const DomainPartition& partition, CellPoint p0, CellPoint p1, CellPoint p2) {
  if (!partition.triangleSink) return;
  const DomainPoint a = toDomain(partition, p0), b = toDomain(partition, p1), c = toDomain(partition, p2);
  partition.triangleSink->triangle(&a, &b, &c);
}

CellBox cellEdge(const CellBox& box, int k) {
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  box.corner(k, ax, ay);
  box.corner((k + 1) % 4, bx, by);
  // Sorted corners make the edge independent of the direction in which the cell is walked; one of
  // its extents is zero.
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

CellChain gatherEdgePoints(DomainPartition& partition, const CellBox& edge) {
  CellChain points;
  std::vector<DomainNode*> stack;
  stack.reserve(100);
  stack.push_back(partition.root);
  while (!stack.empty()) {
    DomainNode* n = stack.back();
    stack.pop_back();
    CellBox r;
    cellBoxIntersection(edge, n->box, r);
    // Widened before subtracting, since the difference for boxes far apart could overflow 32 bits.
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    if (w < 0 || h < 0 || (w <= 0 && h <= 0)) continue;
    const CellBox& b = n->box;
    // A final cell adds just its lower corner, and its upper one comes from the next cell. On an
    // edge from 0 to 8 beside cells 0..2, 2..4 and 4..8, this gives 2 and 4; the 0 is an end of
    // the edge and left out.
    if (n->splitState == SPLIT_NEVER) {
      if (edge.x0 == edge.x1 && edge.y0 < b.y0 && b.y0 < edge.y1) points.push_back({edge.x0, b.y0});
      if (edge.y0 == edge.y1 && edge.x0 < b.x0 && b.x0 < edge.x1) points.push_back({b.x0, edge.y0});
      continue;
    }
    // An undecided leaf is split here, so the points reflect the neighbour's final cells and not
    // its present state.
    if (n->isLeaf()) n->split(true);
    if (n->child1) stack.push_back(n->child1);
    if (n->child0) stack.push_back(n->child0);
  }
  return points;
}

void collectCellBorder(DomainPartition& partition, const DomainNode& node, CellChain& l0, CellChain& l1) {
  CellChain e[4];
  for (int k = 0; k < 4; k++) e[k] = gatherEdgePoints(partition, cellEdge(node.box, k));
  CellPoint c[4];
  for (int k = 0; k < 4; k++) node.box.corner(k, c[k].x, c[k].y);
  l0 = {c[0]};
  l0.insert(l0.end(), e[0].begin(), e[0].end());
  l0.push_back(c[1]);
  l0.insert(l0.end(), e[1].begin(), e[1].end());
  l0.push_back(c[2]);
  l1 = {c[0]};
  // Side 3 runs from corner 3 back to corner 0, but its points are stored ascending, which is
  // already the direction from corner 0 to corner 3. Side 2 is likewise, so neither is reversed.
  l1.insert(l1.end(), e[3].begin(), e[3].end());
  l1.push_back(c[3]);
  l1.insert(l1.end(), e[2].begin(), e[2].end());
  l1.push_back(c[2]);
}

void stitchCell(DomainPartition& partition, DomainNode& node) {
  // The border chains in the domain, with every side point.
  Polyline side[4];
  for (int k = 0; k < 4; k++) side[k] = sidePoints(partition, node, k);
  CellPoint corner[4];
  for (int k = 0; k < 4; k++) node.box.corner(k, corner[k].x, corner[k].y);
  auto c = [&](int k) { return toDomain(partition, corner[k]); };
  Polyline l[2];
  l[0] = {c(0)};
  l[0].insert(l[0].end(), side[0].begin(), side[0].end());
  l[0].push_back(c(1));
  l[0].insert(l[0].end(), side[1].begin(), side[1].end());
  l[0].push_back(c(2));
  l[1] = {c(0)};
  l[1].insert(l[1].end(), side[3].begin(), side[3].end());
  l[1].push_back(c(3));
  l[1].insert(l[1].end(), side[2].begin(), side[2].end());
  l[1].push_back(c(2));
  auto emit = [&](const DomainPoint& a, const DomainPoint& b, const DomainPoint& d) {
    if (partition.triangleSink) partition.triangleSink->triangle(&a, &b, &d);
  };
  const size_t n0 = l[0].size(), n1 = l[1].size();
  // Closes off the corner where both chains start. Without side points the chains are c0 c1 c2 and
  // c0 c3 c2: this emits (c1, c0, c3), the strip loop does not run, and the fan adds (c3, c2, c1).
  emit(l[0][1], l[0][0], l[1][1]);
  size_t i = 1;
  // Each round fills the quad between two steps of the chains with two triangles. It stops before
  // the last point of the shorter chain, because both chains end in the same corner c2 and a quad
  // there would collapse.
  while (i + 1 + 2 <= std::min(n0, n1)) {
    emit(l[0][i + 1], l[0][i], l[1][i + 1]);
    emit(l[0][i], l[1][i], l[1][i + 1]);
    i++;
  }
  // f names the chain that ran out (L0 on a tie); the other fans to its
  // last inner point.
  const int f = (i != n0 - 2 && i == n1 - 2) ? 1 : 0;
  const Polyline& o = l[1 - f];
  const DomainPoint last = l[f][l[f].size() - 2];
  for (; i + 1 < o.size(); i++) {
    // The two chains run round the cell in opposite senses, so the first two points are swapped to
    // keep one orientation. With one point m on side 0, the fan around c3 gives (c1, m, c3) and
    // (c2, c1, c3).
    if (f == 0)
      emit(o[i], o[i + 1], last);
    else
      emit(o[i + 1], o[i], last);
  }
}

void tessellateCrossedCell(DomainPartition& partition, DomainNode& node) {
  // Takes the triangles when there is no sink, so that the lost area is still added up.
  TriCallback discard;
  TriCallback& sink = partition.triangleSink ? *partition.triangleSink : discard;
  const CellSides sides(partition, node);
  for (TrimRegionPolygons& region : node.regions) {
    if (region.holes.empty()) {
      for (Polyline& piece : region.outer) {
        removeConsecutiveDuplicates(piece);
        // The side points go into a copy; the stored pieces are what neighbours read when they
        // look for points on their own sides.
        Polyline polygon = piece;
        sides.insertInto(polygon);
        partition.lostTrimArea += earClipTriangulate(polygon, sink, EarCuts::KEEP_EDGE_VERTICES);
      }
      continue;
    }
    std::vector<CellPolygon> polys, next;
    for (const Polyline& p : region.outer) polys.push_back({p, {}});
    for (const Polyline& hole : region.holes) {
      // After the swap this holds the pieces from before the last hole. Each hole has to work on
      // what the previous ones left.
      next.clear();
      for (CellPolygon& p : polys) subtractHole(p, hole, next);
      std::swap(polys, next);
    }
    PolylineList simple;
    for (CellPolygon& p : polys) {
      partition.lostTrimArea += bridgeHoles(p.polygon, p.holes);
      removeConsecutiveDuplicates(p.polygon);
      // Reused between polygons, so the parts of the previous one must go or they would be
      // triangulated twice.
      simple.clear();
      splitAtPinches(std::move(p.polygon), simple);
      for (Polyline& s : simple) {
        sides.insertInto(s);
        partition.lostTrimArea += earClipTriangulate(s, sink, EarCuts::KEEP_EDGE_VERTICES);
      }
    }
  }
}

void tessellateSubtree(DomainPartition& partition, DomainNode* node) {
  std::vector<DomainNode*> stack{node};
  while (!stack.empty()) {
    DomainNode* n = stack.back();
    stack.pop_back();
    // A final cell that is neither kept whole nor crossed, on a trimmed surface, emits nothing.
    if (n->splitState == SPLIT_NEVER) {
      if (!partition.hasTrims || n->trimClass == TRIMS_KEEP_WHOLE)
        stitchCell(partition, *n);
      else if (n->trimClass == TRIMS_CROSS_CELL)
        tessellateCrossedCell(partition, *n);
      continue;
    }
    n->split(true);
    if (n->child0) stack.push_back(n->child0);
    if (n->child1) stack.push_back(n->child1);
  }
  // Left until the walk is over, since the stack holds plain pointers to nodes.
  if (!partition.keepTransient) pruneTransientNodes(partition);
}

}  // namespace TUtils
