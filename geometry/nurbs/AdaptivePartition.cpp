/*
 * Builds the domain tree of a surface in three stages: ranges and settings are stored, trim curves
 * become clockwise loops clipped into the root's regions, and the cells are refined from a queue
 * ordered by error. The order matters, because clipping and polygonising read the domain ranges,
 * and the root's regions must be filled before its trims are classified. Cells still undecided
 * when the split budget runs out are left as leaves, which the cell tessellation splits on demand.
 */
#include "geometry/nurbs/AdaptivePartition.h"

#include "geometry/nurbs/TrimLoopSplit.h"
#include "geometry/nurbs/TrimPolygonizer.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

namespace TUtils {

namespace {

// The loop's curves that can be polygonised; one warning for each other. A
// single remaining outer curve is also checked for its knot decomposition.
TrimLoop usableCurves(const TrimLoop& loop, bool outer, size_t region, size_t hole, const PartitionDiagnostics& diag) {
  // Without a log the curve is dropped silently. The indices are the caller's own, so the text can
  // be matched to the input.
  auto warn = [&](size_t i, const char* defect) {
    if (!diag.log) return;
    if (outer)
      diag.log->warning("%s: trim curve %zu of the outer boundary of region %zu has %s and is dropped\n", diag.surface,
                        i, region, defect);
    else
      diag.log->warning("%s: trim curve %zu of hole %zu of region %zu has %s and is dropped\n", diag.surface, i, hole,
                        region, defect);
  };
  TrimLoop kept;
  // Maps a kept curve back to its position in the input, which the later warning needs: if curve 0
  // was dropped, kept[0] may be curve 1.
  std::vector<size_t> index;
  for (size_t i = 0; i < loop.size(); i++) {
    if (const char* defect = trimCurveDefect(loop[i], false)) {
      warn(i, defect);
    } else {
      kept.push_back(loop[i]);
      index.push_back(i);
    }
  }
  if (outer && kept.size() == 1)
    if (const char* defect = trimCurveDefect(kept[0], true)) {
      warn(index[0], defect);
      // Nothing is left of the outer loop then, so the caller goes on with an empty curve list.
      kept.clear();
    }
  return kept;
}

// Orients the loop clockwise; false when it is degenerate.
bool orientClockwise(Polyline& loop) {
  const double s = doubledSignedArea(loop);
  // Written as a negated comparison so that a NaN area counts as degenerate too.
  if (!(std::fabs(s) > DEGENERATE_LOOP_AREA)) return false;
  if (s > 0) std::reverse(loop.begin(), loop.end());
  return true;
}

// Worst error first; between equal errors the larger node pointer (the plain
// pair order).
using PartitionQueue = std::priority_queue<std::pair<double, DomainNode*>>;

}  // namespace

SurfacePatch& rootPatch(DomainPartition& tree) { return tree.root->patch; }

void cellBoxIntersection(const CellBox& a, const CellBox& b, CellBox& out) {
  // Boxes that do not meet give reversed corners: 0..4 and 6..8 in x become x0 = 6 and x1 = 4.
  // Callers have to test for that.
  out = {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

void splitPolylinesAtX(double value, const PolylineList& polylines, PolylineList& low, PolylineList& high) {
  for (const Polyline& p : polylines) splitLoopAtX(value, p, low, high);
}

void splitPolylinesAtY(double value, const PolylineList& polylines, PolylineList& low, PolylineList& high) {
  for (const Polyline& p : polylines) splitLoopAtY(value, p, low, high);
}

void clipLoopAgainstDomain(const DomainNode& node, const Polyline& loop, PolylineList& out) {
  const DomainPartition& t = *node.tree;
  // B, then C, then D carry the part still inside after each line. A collects the pieces cut off,
  // is reused for all four lines and is never read. The last split appends straight to out, so
  // pieces already there stay.
  PolylineList A, B, C, D;
  splitLoopAtX(t.xMin, loop, A, B);
  splitPolylinesAtX(t.xMax, B, C, A);
  splitPolylinesAtY(t.yMin, C, A, D);
  splitPolylinesAtY(t.yMax, D, out, A);
}

void addRegionOuterLoop(DomainNode& node, size_t region, const Polyline& loop) {
  clipLoopAgainstDomain(node, loop, node.regions[region].outer);
}

void addRegionHoleLoop(DomainNode& node, size_t region, const Polyline& loop) {
  clipLoopAgainstDomain(node, loop, node.regions[region].holes);
}

void prepareTrimRegions(DomainPartition& tree, const TrimRegionList& trims, TrimsFlatnessEvaluatorInterface& evaluator,
                        double tolerance, const PartitionDiagnostics& diag) {
  DomainNode& root = *tree.root;
  // Region i of the root belongs to trims[i], also when its loops turn out degenerate, so indices
  // stay aligned.
  root.regions.resize(trims.size());
  const CellRect domain{tree.xMin, tree.yMin, tree.xMax, tree.yMax};
  Polyline loop;
  for (size_t i = 0; i < trims.size(); i++) {
    TrimRegion region;
    region.outer = usableCurves(trims[i].outer, true, i, 0, diag);
    polygonizeOuterBoundary(region, domain, evaluator, tolerance, loop);
    // Without a usable outer loop the holes are skipped as well, and the region adds no loops.
    if (!orientClockwise(loop)) continue;
    addRegionOuterLoop(root, i, loop);
    for (size_t j = 0; j < trims[i].holes.size(); j++) {
      // The list is replaced for each hole, so the current one is at index 0, while the warning
      // still gets its real number j.
      region.holes = {usableCurves(trims[i].holes[j], false, i, j, diag)};
      polygonizeHole(region, 0, evaluator, tolerance, loop);
      if (orientClockwise(loop)) addRegionHoleLoop(root, i, loop);
    }
  }
  // Depends on what was passed in, not on what survived: a surface whose regions were all skipped
  // still counts as trimmed.
  tree.hasTrims = trims.empty() ? 0 : 1;
}

int32_t buildAdaptivePartition(DomainPartition& tree, int32_t maxSubdivDepth, double flatnessCoef,
                               const TrimRegionList& trims, FlatnessEvaluator* errorEvaluator,
                               TrimsFlatnessEvaluatorInterface& trimsEvaluator, int32_t keepTransient,
                               const PartitionDiagnostics& diag) {
  tree.triangleSink = nullptr;
  if (patchIsWellFormed(rootPatch(tree))) {  // else the ranges stay as they are
    const PatchDomain d = patchDomain(rootPatch(tree));
    // The patch's u range goes to y and its v range to x.
    tree.yMin = d.uMin, tree.yMax = d.uMax;
    tree.xMin = d.vMin, tree.xMax = d.vMax;
  }
  tree.flatness = flatnessCoef;
  tree.maxDepth = std::clamp(maxSubdivDepth, 0, MAX_PARTITION_DEPTH);
  tree.errorEvaluator = errorEvaluator;
  tree.keepTransient = keepTransient;
  // Comes after the ranges, which clipping needs, and uses the flatness as the polygonising
  // tolerance.
  prepareTrimRegions(tree, trims, trimsEvaluator, tree.flatness, diag);
  DomainNode& root = *tree.root;
  root.classifyTrims();
  root.decideSplit();

  PartitionQueue queue;
  queue.push({root.error, &root});
  int splits = 0;
  while (!queue.empty()) {
    DomainNode* n = queue.top().second;
    queue.pop();
    // Once 18 splits are made, the remaining entries are popped without effect until the queue is
    // empty.
    if (n->splitState == SPLIT_NEVER || splits >= PARTITION_SPLIT_BUDGET) continue;
    n->split(false);
    // The split has to leave both children with their errors set, as these order the queue.
    queue.push({n->child0->error, n->child0});
    queue.push({n->child1->error, n->child1});
    splits++;
  }
  return 0;
}

}  // namespace TUtils
