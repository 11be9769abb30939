// The nesting tree of loose trimming curves: each curve goes below the first
// curve already in the tree whose control polygon contains its control
// polygon, else beside them; nodes are never moved, so a curve must come
// after every curve that contains it. Lives for one readTrimCurveList call.
#pragma once
#include "geometry/nurbs/TrimCurve.h"

#include <memory>
#include <vector>

namespace TUtils {

class NURBSCurvePlugin;

struct TrimRegionNode {
  const TrimCurve* curve = nullptr;  // null for the root; the curve object's, not owned
  std::vector<std::unique_ptr<TrimRegionNode>> children;
  int depth = 0;

  // Puts `candidate` below `node` (see above).
  static void insert(TrimRegionNode& node, const TrimCurve& candidate);
  // Every projected control vertex of `candidate` lies inside or on the
  // projected control polygon of `container`; a curve without control
  // vertices is contained in any curve.
  static bool contains(const TrimCurve& container, const TrimCurve& candidate);
};

// The regions of a nesting tree, in depth-first order: one per island curve
// (its only outer curve), its holes the curves directly inside it. Region
// `cursor` + 1 is filled next; `regions` must have a region per island.
void buildRegions(const TrimRegionNode& node, TrimRegionList& regions, int& cursor);

}  // namespace TUtils
