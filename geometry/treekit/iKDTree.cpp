/*
 * Builds a binary tree over the boxes of numbered items and finds the items whose box centres lie
 * within a radius of a point. The build splits each node at the mean of its items' centres, and an
 * item whose box spans the plane goes to both children. A query descends to the near side first
 * and enters the far side only if the radius reaches it. It asks getItemBox again instead of
 * keeping the build's boxes, and it may visit an item more than once, as several leaves can hold
 * it.
 */
#include "geometry/treekit/iKDTree.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace TUtils {

namespace {

// Nodes down to this depth report their share of the progress.
constexpr int progressDepth = 8;
// A complete level adds 65536 in total, as each of its 2^depth nodes adds 65536 >> depth. Branches
// that end early leave their share out.
constexpr int progressUnit = 65536;

}  // namespace

iKDTree::~iKDTree() { clear(); }

// Frees the subtree and resets the node to its empty state, so clearing a tree twice does no harm.
void iKDTree::freeNode(KDNode& node) {
  if (node.children) {
    freeNode(node.children[0]);
    freeNode(node.children[1]);
    delete[] node.children;
  }
  delete[] node.items;
  node = KDNode();
}

void iKDTree::clear() { freeNode(root); }

void iKDTree::build(int count, int buildMode) {
  clear();
  mode = buildMode;
  progress = 0;
  if (count < 1) return;
  root.count = count;
  root.items = new int[size_t(count)];
  for (int i = 0; i < count; i++) root.items[i] = i;
  // Fetched once for the whole build, since every level reads them again, and released when build
  // returns.
  std::unique_ptr<StaticBox[]> boxes(new StaticBox[size_t(count)]);
  for (int i = 0; i < count; i++) getItemBox(i, boxes[size_t(i)]);
  split(root, boxes.get(), 0);
}

void iKDTree::split(KDNode& node, const StaticBox* boxes, int depth) {
  if (depth <= progressDepth) {
    progress += progressUnit >> depth;
    reportProgress(progress);
  }
  const int c = node.count;
  if (c < leafItems || depth >= maxDepth) return;

  float m[3] = {0, 0, 0};
  for (int k = 0; k < c; k++) {
    const StaticBox& b = boxes[node.items[k]];
    for (int a = 0; a < 3; a++) m[a] += (b.pmin[a] + b.pmax[a]) * 0.5f;
  }
  for (float& v : m) v /= float(c);

  // The sides' sizes on every axis first; only the chosen axis's lists are
  // made.
  size_t low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (int k = 0; k < c; k++) {
    const StaticBox& b = boxes[node.items[k]];
    for (int a = 0; a < 3; a++) {
      // These tests put every box on at least one side: one starting at or above the mean counts
      // as high, one spanning it counts on both.
      if (m[a] > b.pmin[a]) low[a]++;
      if (b.pmax[a] >= m[a]) high[a]++;
    }
  }
  int axis = -1;
  size_t larger = 0;
  for (int a = 0; a < 3; a++) {
    // An infinite or NaN coordinate spoils the mean of its axis, so that axis cannot be split.
    if (!std::isfinite(m[a])) continue;
    const size_t len = std::max(low[a], high[a]);
    // Prefers the axis whose fuller side is smallest; a tie keeps the earlier axis.
    if (axis < 0 || len < larger) {
      axis = a;
      larger = len;
    }
  }
  // A split must shrink the fuller side enough to pay for the duplicates. With 40 items the limit
  // is 40 - 5 - 2 = 33, so a side of 33 or more leaves the node a leaf.
  if (axis < 0 || larger >= size_t(c - c / 8 - 2)) return;

  KDNode* children = new KDNode[2];
  const size_t sizes[2] = {low[axis], high[axis]};
  for (int s = 0; s < 2; s++) {
    children[s].count = int(sizes[s]);
    children[s].items = sizes[s] ? new int[sizes[s]] : nullptr;
  }
  const float mean = m[axis];
  int filled[2] = {0, 0};
  for (int k = 0; k < c; k++) {
    const int item = node.items[k];
    const StaticBox& b = boxes[item];
    // The comparisons must match the counting pass exactly, as the lists were sized from its
    // results.
    if (mean > b.pmin[axis]) children[0].items[filled[0]++] = item;
    if (b.pmax[axis] >= mean) children[1].items[filled[1]++] = item;
  }
  // Freed before the recursion, so the lists of the ancestors do not pile up in memory.
  delete[] node.items;
  node.items = nullptr;
  node.count = 0;
  node.children = children;
  node.split = mean;
  // A non-negative axis is what marks an inner node for queryNode.
  node.axis = int8_t(axis);
  split(node.children[0], boxes, depth + 1);
  split(node.children[1], boxes, depth + 1);
}

void iKDTree::query(const Vector& point, float radius, TraverseControl& control) const {
  queryNode(root, point, radius, radius * radius, control);
}

void iKDTree::queryNode(const KDNode& node, const Vector& q, float r, float r2, TraverseControl& control) const {
  if (node.axis < 0) {
    control.beginLeaf(*this, q, r);
    for (int k = 0; k < node.count; k++) {
      const int item = node.items[k];
      StaticBox b;
      getItemBox(item, b);
      const Vector d = (b.pmin + b.pmax) * 0.5f - q;
      const float d2 = d.lengthSqr();
      // The comparison is strict: with a radius of 2, an item whose squared distance is 4 is not
      // visited.
      if (r2 > d2) control.visit(item, double(d2));
    }
    return;
  }
  const int a = node.axis;
  const float s = node.split;
  if (q[a] > s) {
    queryNode(node.children[1], q, r, r2, control);
    // Items centred below the plane are all in the low child, so it can be skipped once the sphere
    // ends at or above the plane. With q at 5 and a radius of 2, a plane at 3 skips it and one at
    // 4 does not.
    if (s > q[a] - r) queryNode(node.children[0], q, r, r2, control);
  } else {
    queryNode(node.children[0], q, r, r2, control);
    if (q[a] + r >= s) queryNode(node.children[1], q, r, r2, control);
  }
}

}  // namespace TUtils
