// iKDTree: a small k-d tree over items its owner describes only by index.
// While it builds, the tree asks the subclass for each item's box
// (getItemBox) and keeps nothing but item indices in its leaves; a query
// hands every item whose box centre lies strictly within a radius of a
// point to a visitor of the caller's (TraverseControl).
//
// A node of c items is split at the mean of its items' centres along the
// axis whose larger side holds the fewest items (ties to the earlier axis),
// when that side holds fewer than c - c/8 - 2 of them; nodes of fewer than
// 16 items, coincident items and items no axis separates stay leaves. An
// item whose box contains the split coordinate is kept on both sides (a box
// of zero size goes to exactly one). An axis whose mean is not finite (a
// NaN or infinite coordinate among the items) is never split on, and no
// node deeper than maxDepth is split, so no input makes the build or a
// query recurse further than that.
//
// Ownership: the tree owns its nodes and index arrays; the subclass's item
// data must outlive the queries. Threads: build and clear run on one thread
// with no query in flight; between builds any number of queries may run at
// once, each with its own visitor, without locks or allocation.
#pragma once
#include "framework/base/Box.h"

#include <cstdint>

namespace TUtils {

class iKDTree {
public:
  // A node: a leaf (axis -1) holds `count` item indices, an inner node the
  // block of its two children (child 0 below `split`, child 1 above).
  struct KDNode {
    float split = 0;
    int count = 0;
    int* items = nullptr;
    KDNode* children = nullptr;
    int8_t axis = -1;
  };

  // What a query does with what it reaches.
  class TraverseControl {
  public:
    virtual ~TraverseControl() = default;
    // Once for every leaf the query reaches, before its items.
    virtual void beginLeaf(const iKDTree& tree, const Vector& point, float radius) {}
    // An item within reach, with its squared distance from the point.
    virtual void visit(int item, double d2) = 0;
  };

  // Build modes: the axis-aligned split is the only one.
  static constexpr int axisAligned = 0;
  // Nodes of fewer items than this stay leaves.
  static constexpr int leafItems = 16;
  // Nodes at this depth are never split.
  static constexpr int maxDepth = 64;

  iKDTree() = default;
  virtual ~iKDTree();
  iKDTree(const iKDTree&) = delete;
  iKDTree& operator=(const iKDTree&) = delete;

  // The box of item `item` (0 <= item < the count of the build).
  virtual void getItemBox(int item, StaticBox& box) const = 0;
  // The running total of the build's progress (coarse, down to depth 8).
  virtual void reportProgress(int total) {}

  // Frees every node; the root is left an empty leaf.
  void clear();
  // Replaces the tree by one over the items 0 .. count - 1 (none for a
  // count below 1).
  void build(int count, int mode = axisAligned);
  // Visits every item whose box centre lies strictly within `radius` of
  // `point`, once per leaf that holds it.
  void query(const Vector& point, float radius, TraverseControl& control) const;

  const KDNode& getRoot() const { return root; }
  int getMode() const { return mode; }

private:
  void split(KDNode& node, const StaticBox* boxes, int depth);
  void queryNode(const KDNode& node, const Vector& q, float r, float r2, TraverseControl& control) const;
  static void freeNode(KDNode& node);

  KDNode root;
  int progress = 0;
  int mode = axisAligned;
};

}  // namespace TUtils
