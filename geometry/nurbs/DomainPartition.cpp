/*
 * Grows and walks a binary tree of surface cells. Splitting a node gives each child half of its
 * patch, box and trim pieces, then settles the child's trim class and rates it, so a new child
 * already knows how it would be halved next. Rating comes last because it counts the trim points
 * that classification left. Transient nodes are removed by a sweep from the root, and pointers to
 * them die with it.
 */
#include "geometry/nurbs/DomainPartition.h"

#include "geometry/nurbs/TessellationEvaluators.h"
#include "geometry/nurbs/TrimLoopSplit.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void CellBox::halveAlongX(CellBox& low, CellBox& high) const {
  // Starting from 0..1048576 the sum stays even until a cell is one unit wide, so halves meet
  // without rounding: the first cut is at 524288, and the upper half is cut next at 786432.
  const int32_t mid = (x0 + x1) / 2;
  low = {x0, y0, mid, y1};
  high = {mid, y0, x1, y1};
}

void CellBox::halveAlongY(CellBox& low, CellBox& high) const {
  const int32_t mid = (y0 + y1) / 2;
  low = {x0, y0, x1, mid};
  high = {x0, mid, x1, y1};
}

void CellBox::corner(int k, int32_t& x, int32_t& y) const {
  switch (k) {
    case 0: x = x0, y = y0; break;
    case 1: x = x0, y = y1; break;
    case 2: x = x1, y = y1; break;
    case 3: x = x1, y = y0; break;
    default: break;
  }
}

DomainNode::DomainNode(DomainNode* parent, DomainPartition* tree)
    : depth(parent ? parent->depth + 1 : 0), tree(tree), parent(parent) {}

DomainNode::~DomainNode() {
  delete child0;
  child0 = nullptr;
  delete child1;
  child1 = nullptr;
}

void DomainNode::split(bool mark) {
  if ((child0 && child1) || splitState == SPLIT_NEVER) return;
  if (!child0) child0 = new DomainNode(this, tree);
  if (!child1) child1 = new DomainNode(this, tree);
  if (splitState == SPLIT_ACROSS_X) {
    patch.halveAlongV(child0->patch, child1->patch);
    box.halveAlongX(child0->box, child1->box);
    // The cut coordinate comes from child0's finished box through cellRectangle, so it is the same
    // number that classifyTrims later takes as the child's border.
    splitRegionsAtX(cellRectangle(*tree, child0->box).x1, *this, *child0, *child1);
  } else {
    patch.halveAlongU(child0->patch, child1->patch);
    box.halveAlongY(child0->box, child1->box);
    splitRegionsAtY(cellRectangle(*tree, child0->box).y1, *this, *child0, *child1);
  }
  if (trimClass == TRIMS_KEEP_WHOLE || trimClass == TRIMS_OUTSIDE_ALL) {
    child0->trimClass = child1->trimClass = trimClass;
  } else {
    child0->classifyTrims();
    child1->classifyTrims();
  }
  child0->decideSplit();
  child1->decideSplit();
  child0->transient = child1->transient = mark;
}

void DomainNode::decideSplit() {
  const int32_t D = tree->maxDepth;
  const double t = tree->flatness;
  if (depth == D) {
    splitState = SPLIT_NEVER;
    return;
  }
  auto point = [&](int i, int j) { return homogeneousToVectorDivided(patch.at(i, j)); };
  FlatnessEvaluator* measure = tree->errorEvaluator;
  const int lastRow = measure ? patch.lastRow : -1;  // no evaluator: a flat cell
  double ex = 0, ey = 0;
  for (int i = 0; i <= lastRow; i++)
    for (int j = 1; j < patch.lastColumn; j++)
      ex = std::max(ex, double(measure->error(point(i, j - 1), point(i, j + 1), point(i, j))));
  for (int j = 0; lastRow >= 0 && j <= patch.lastColumn; j++)
    for (int i = 1; i < lastRow; i++)
      ey = std::max(ey, double(measure->error(point(i - 1, j), point(i + 1, j), point(i, j))));
  error = std::max(ex, ey);
  size_t n = 0;
  for (const TrimRegionPolygons& r : regions) {
    for (const Polyline& p : r.outer) n += p.size();
    for (const Polyline& p : r.holes) n += p.size();
  }
  const bool heavy = n >= HEAVY_TRIM_POINTS;
  // Depths 0 and 1 are split even when flat, first across Y and then across X, so a flat surface
  // still gives four cells if maxDepth is at least 2.
  if (!heavy && depth >= 2 && ex < t && ey < t) {
    splitState = SPLIT_NEVER;
  } else if (depth % 2 == 0) {
    // Even depths favour Y and odd depths X; the other axis wins only when it alone reaches the
    // tolerance. With t = 0.25 at depth 2, ex = 0.5 and ey = 0.1 give SPLIT_ACROSS_X.
    splitState = (depth == 0 || ey >= t) ? SPLIT_ACROSS_Y : ex >= t ? SPLIT_ACROSS_X : SPLIT_ACROSS_Y;
  } else {
    splitState = (heavy || depth == 1 || ex >= t || ey < t) ? SPLIT_ACROSS_X : SPLIT_ACROSS_Y;
  }
}

void loopRunsOnBorder(const CellRect& r, const Polyline& polyline, int& flag) {
  if (polyline.empty()) {
    flag = 1;
    return;
  }
  auto near = [](double a, double b) { return std::fabs(a - b) < EPS; };
  const DomainPoint* prev = &polyline.back();
  for (const DomainPoint& cur : polyline) {
    if (r.x0 + EPS < cur.x && cur.x + EPS < r.x1 && r.y0 + EPS < cur.y && cur.y + EPS < r.y1) return;
    // Both ends must lie on the same side: on a unit cell the edge from (0, 0) to (1, 1) joins two
    // border points but runs through the cell, so it is rejected.
    const bool onBorder = (near(prev->x, cur.x) && (near(prev->x, r.x0) || near(prev->x, r.x1))) ||
                          (near(prev->y, cur.y) && (near(prev->y, r.y0) || near(prev->y, r.y1)));
    if (!onBorder) return;
    prev = &cur;
  }
  flag = 1;
}

void DomainNode::classifyTrims() {
  const CellRect rect = cellRectangle(*tree, box);
  trimClass = TRIMS_OUTSIDE_ALL;
  size_t i = 0;
  while (i < regions.size()) {
    TrimRegionPolygons& r = regions[i];
    int flagOuter = 0, flagHoles = 0;
    for (const Polyline& p : r.outer) loopRunsOnBorder(rect, p, flagOuter);
    for (const Polyline& p : r.holes) loopRunsOnBorder(rect, p, flagHoles);
    if (flagOuter == 1 && r.holes.empty()) {
      trimClass = TRIMS_KEEP_WHOLE;
      return;
    }
    bool remove = r.outer.empty();
    if (!remove) {
      trimClass = TRIMS_CROSS_CELL;
      // When an outer piece and a hole piece both follow the border, the hole fills the cell and
      // the region adds nothing here.
      remove = flagOuter == 1 && flagHoles == 1;
    }
    if (remove) {
      // The last region fills the gap and i stays put so that it is examined next; the order of
      // regions is not kept.
      if (i + 1 != regions.size()) regions[i] = std::move(regions.back());
      regions.pop_back();
    } else {
      i++;
    }
  }
  // The class may still be TRIMS_CROSS_CELL from a region removed afterwards, so an emptied list
  // has to reset it.
  if (regions.empty()) trimClass = TRIMS_OUTSIDE_ALL;
}

DomainPartition::DomainPartition() {
  root = new DomainNode(nullptr, this);
  root->box = {0, 0, CELL_GRID, CELL_GRID};
}

DomainPartition::~DomainPartition() { deleteRoot(*this); }

void deleteRoot(DomainPartition& partition) {
  delete partition.root;
  partition.root = nullptr;
}

CellRect cellRectangle(const DomainPartition& p, const CellBox& b) {
  auto x = [&](int32_t i) { return (double(i) * CELL_UNIT) * (p.xMax - p.xMin) + p.xMin; };
  auto y = [&](int32_t i) { return (double(i) * CELL_UNIT) * (p.yMax - p.yMin) + p.yMin; };
  return {x(b.x0), y(b.y0), x(b.x1), y(b.y1)};
}

void forEachLeaf(DomainPartition& partition, PartitionCallback& callback) {
  std::vector<DomainNode*> stack;
  if (partition.root) stack.push_back(partition.root);
  while (!stack.empty()) {
    DomainNode* n = stack.back();
    stack.pop_back();
    if (n->isLeaf()) {
      callback.leaf(n);
      // Without keepTransient the walk must start on a tree free of transient nodes, because this
      // sweep would delete those still waiting on the stack.
      if (!partition.keepTransient) pruneTransientNodes(partition);
    } else {
      if (n->child0) stack.push_back(n->child0);
      if (n->child1) stack.push_back(n->child1);
    }
  }
}

void pruneTransientNodes(DomainPartition& partition) {
  std::vector<DomainNode*> stack;
  if (partition.root) stack.push_back(partition.root);
  while (!stack.empty()) {
    DomainNode* n = stack.back();
    stack.pop_back();
    for (DomainNode** child : {&n->child0, &n->child1}) {
      if (!*child) continue;
      stack.push_back(*child);
      // The child is already on the stack, so it can be unlinked here and deleted once its own
      // children are detached. Below a transient node every child must be transient too, or the
      // parent's destructor would delete one that is still on the stack.
      if ((*child)->transient) *child = nullptr;
    }
    if (n->transient) delete n;
  }
}

}  // namespace TUtils
