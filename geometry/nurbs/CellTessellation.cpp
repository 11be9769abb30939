#include "geometry/nurbs/CellTessellation.h"

#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/EarClipping.h"
#include "geometry/nurbs/TrimVertexGraph.h"

#include <algorithm>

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
  if (polygonDifference(piece.polygon, hole, out, &interior) == DIFFERENCE_B_IN_A) {
    piece.holes.push_back(hole);
    next.push_back(std::move(piece));
    return;
  }
  for (Polyline& p : out) {
    CellPolygon kept{std::move(p), {}};
    for (const Polyline& h : piece.holes)
      if (!h.empty() && pointInPolygon(kept.polygon, h.front())) kept.holes.push_back(h);
    next.push_back(std::move(kept));
  }
}

}  // namespace

void emitCellTriangle(const DomainPartition& partition, CellPoint p0, CellPoint p1, CellPoint p2) {
  if (!partition.triangleSink) return;
  auto map = [&](CellPoint p) {
    return DomainPoint{(p.x * CELL_UNIT) * (partition.xMax - partition.xMin) + partition.xMin,
                       (p.y * CELL_UNIT) * (partition.yMax - partition.yMin) + partition.yMin};
  };
  const DomainPoint a = map(p0), b = map(p1), c = map(p2);
  partition.triangleSink->triangle(&a, &b, &c);
}

CellBox cellEdge(const CellBox& box, int k) {
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  box.corner(k, ax, ay);
  box.corner((k + 1) % 4, bx, by);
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
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    if (w < 0 || h < 0 || (w <= 0 && h <= 0)) continue;
    const CellBox& b = n->box;
    if (n->splitState == SPLIT_NEVER) {
      if (edge.x0 == edge.x1 && edge.y0 < b.y0 && b.y0 < edge.y1) points.push_back({edge.x0, b.y0});
      if (edge.y0 == edge.y1 && edge.x0 < b.x0 && b.x0 < edge.x1) points.push_back({b.x0, edge.y0});
      continue;
    }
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
  l1.insert(l1.end(), e[3].begin(), e[3].end());
  l1.push_back(c[3]);
  l1.insert(l1.end(), e[2].begin(), e[2].end());
  l1.push_back(c[2]);
}

void stitchCell(DomainPartition& partition, DomainNode& node) {
  CellChain l[2];
  collectCellBorder(partition, node, l[0], l[1]);
  auto emit = [&](CellPoint a, CellPoint b, CellPoint c) { emitCellTriangle(partition, a, b, c); };
  const size_t n0 = l[0].size(), n1 = l[1].size();
  emit(l[0][1], l[0][0], l[1][1]);
  size_t i = 1;
  while (i + 1 + 2 <= std::min(n0, n1)) {
    emit(l[0][i + 1], l[0][i], l[1][i + 1]);
    emit(l[0][i], l[1][i], l[1][i + 1]);
    i++;
  }
  // f names the chain that ran out (L0 on a tie); the other fans to its
  // last inner point.
  const int f = (i != n0 - 2 && i == n1 - 2) ? 1 : 0;
  const CellChain& o = l[1 - f];
  const CellPoint c = l[f][l[f].size() - 2];
  for (; i + 1 < o.size(); i++) {
    if (f == 0)
      emit(o[i], o[i + 1], c);
    else
      emit(o[i + 1], o[i], c);
  }
}

void tessellateCrossedCell(DomainPartition& partition, DomainNode& node) {
  TriCallback discard;
  TriCallback& sink = partition.triangleSink ? *partition.triangleSink : discard;
  for (TrimRegionPolygons& region : node.regions) {
    if (region.holes.empty()) {
      for (Polyline& piece : region.outer) {
        removeConsecutiveDuplicates(piece);
        partition.lostTrimArea += earClipTriangulate(piece, sink);
      }
      continue;
    }
    std::vector<CellPolygon> polys, next;
    for (const Polyline& p : region.outer) polys.push_back({p, {}});
    for (const Polyline& hole : region.holes) {
      next.clear();
      for (CellPolygon& p : polys) subtractHole(p, hole, next);
      std::swap(polys, next);
    }
    for (CellPolygon& p : polys) {
      partition.lostTrimArea += bridgeHoles(p.polygon, p.holes);
      removeConsecutiveDuplicates(p.polygon);
      partition.lostTrimArea += earClipTriangulate(p.polygon, sink);
    }
  }
}

void tessellateSubtree(DomainPartition& partition, DomainNode* node) {
  std::vector<DomainNode*> stack{node};
  while (!stack.empty()) {
    DomainNode* n = stack.back();
    stack.pop_back();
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
  if (!partition.keepTransient) pruneTransientNodes(partition);
}

}  // namespace TUtils
