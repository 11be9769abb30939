/*
 * Sorts trimming curves into a containment tree and flattens that tree into regions. An insertion
 * walks down from the root through the containment test until no child holds the new curve, and
 * hangs a leaf there. Once the tree is complete, buildRegions copies the curves out. Nodes only
 * point at curves, so these must stay alive and in place until then.
 */
#include "geometry/nurbs/TrimRegionNode.h"

#include "geometry/nurbs/PlanarPredicates.h"

#include <vector>

namespace TUtils {

namespace {

// The control polygon in the plane; each quotient in single precision.
Polyline controlPolygon(const TrimCurve& curve) {
  Polyline polygon;
  polygon.reserve(curve.cvs.size());
  for (const TrimVertex& v : curve.cvs) polygon.push_back({double(v.x / v.w), double(v.y / v.w)});
  return polygon;
}

}  // namespace

bool TrimRegionNode::contains(const TrimCurve& container, const TrimCurve& candidate) {
  const Polyline polygon = controlPolygon(container);
  for (const TrimVertex& v : candidate.cvs)
    if (!pointInPolygon(polygon, {double(v.x / v.w), double(v.y / v.w)})) return false;
  return true;
}

void TrimRegionNode::insert(TrimRegionNode& root, const TrimCurve& candidate) {
  TrimRegionNode* node = &root;
  for (;;) {
    TrimRegionNode* inside = nullptr;
    for (const auto& child : node->children)
      if (contains(*child->curve, candidate)) {
        inside = child.get();
        break;
      }
    if (!inside) break;
    node = inside;
  }
  auto leaf = std::make_unique<TrimRegionNode>();
  leaf->curve = &candidate;
  leaf->depth = node->depth + 1;
  node->children.push_back(std::move(leaf));
}

void buildRegions(const TrimRegionNode& root, TrimRegionList& regions, int& cursor) {
  // Depth first, children in order: an explicit stack, the last child pushed first.
  std::vector<const TrimRegionNode*> stack{&root};
  while (!stack.empty()) {
    const TrimRegionNode* node = stack.back();
    stack.pop_back();
    // The null test covers the root. A curve that is no island yields no region, yet its children
    // are still pushed, so an island inside a hole is reached.
    if (node->curve && node->curve->boundary) {
      // Incremented before use: a cursor of -1 fills region 0 first.
      TrimRegion& r = regions[size_t(++cursor)];
      r.outer.assign(1, *node->curve);
      r.holes.assign(node->children.size(), {});
      for (size_t k = 0; k < node->children.size(); k++) r.holes[k].assign(1, *node->children[k]->curve);
    }
    for (size_t k = node->children.size(); k-- > 0;) stack.push_back(node->children[k].get());
  }
}

}  // namespace TUtils
