// The point tree over items of the test's own: the shapes its split rule
// gives (coincident items, the axis and its ties, straddling boxes, NaN
// coordinates, a million points), and what a query reaches and visits.
#include "geometry/treekit/iKDTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace TUtils {
namespace {

// Items given as boxes (a point is a box of zero size).
class BoxTree : public iKDTree {
public:
  std::vector<StaticBox> boxes;
  void addPoint(const Vector& p) { boxes.push_back(StaticBox(p, p)); }
  void getItemBox(int item, StaticBox& box) const override { box = boxes[size_t(item)]; }
  void build() { iKDTree::build(int(boxes.size())); }
};

// Every (item, d2) a query visits, in order, and the leaves it reached.
struct Record : iKDTree::TraverseControl {
  std::vector<int> items;
  std::vector<double> d2s;
  int leaves = 0;
  void beginLeaf(const iKDTree&, const Vector&, float) override { leaves++; }
  void visit(int item, double d2) override {
    items.push_back(item);
    d2s.push_back(d2);
  }
};

struct Shape {
  int leaves = 0, depth = 0;
  std::vector<int> perItem;  // leaves holding each item
};

void walk(const iKDTree::KDNode& node, int depth, Shape& s) {
  s.depth = std::max(s.depth, depth);
  if (node.axis < 0) {
    s.leaves++;
    for (int k = 0; k < node.count; k++) s.perItem[size_t(node.items[k])]++;
    return;
  }
  walk(node.children[0], depth + 1, s);
  walk(node.children[1], depth + 1, s);
}

Shape shapeOf(const BoxTree& t) {
  Shape s;
  s.perItem.assign(t.boxes.size(), 0);
  walk(t.getRoot(), 0, s);
  return s;
}

bool eachItemOnce(const Shape& s) {
  return std::all_of(s.perItem.begin(), s.perItem.end(), [](int n) { return n == 1; });
}

// The build's shape, case by case: leaf or split, the axis and its split.
TEST(iKDTree, SplitRuleCases) {
  static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int count;
    Vector (*point)(int i);
    int axis;  // of the root; -1 a leaf
    float split;
  };
  const Case cases[] = {
      {"15 coincident items: one leaf", 15, [](int) { return Vector(1, 2, 3); }, -1, 0},
      {"16 coincident items: one leaf (every item on the high side)", 16, [](int) { return Vector(1, 2, 3); }, -1, 0},
      {"15 items along x: too few to split", 15, [](int i) { return Vector(float(i), 0, 0); }, -1, 0},
      {"16 items along x: split on x at their mean", 16, [](int i) { return Vector(float(i), 0, 0); }, 0, 7.5f},
      {"16 items along z only", 16, [](int i) { return Vector(5, 5, float(i)); }, 2, 7.5f},
      {"x and y tie: the earlier axis", 16, [](int i) { return Vector(float(i), float(i), 0); }, 0, 7.5f},
      {"y and z tie: y", 16, [](int i) { return Vector(0, float(i), float(i)); }, 1, 7.5f},
      {"y separates better than x", 16, [](int i) { return Vector(i == 0 ? 100.0f : 0.0f, float(i), 0); }, 1, 7.5f},
      {"a NaN x: x is never chosen", 16, [](int i) { return Vector(i == 3 ? nan : float(i), 0, float(i % 2)); }, 2,
       0.5f},
      {"one item far out: 15 against 1 is no split", 16, [](int i) { return Vector(i == 0 ? 1e6f : 0.0f, 0, 0); }, -1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxTree t;
    for (int i = 0; i < c.count; i++) t.addPoint(c.point(i));
    t.build();
    const iKDTree::KDNode& root = t.getRoot();
    EXPECT_EQ(root.axis, c.axis);
    const Shape s = shapeOf(t);
    EXPECT_TRUE(eachItemOnce(s)) << "a point goes to exactly one side";
    if (c.axis < 0) {
      EXPECT_EQ(root.count, c.count);
      EXPECT_EQ(s.leaves, 1);
    } else {
      EXPECT_FLOAT_EQ(root.split, c.split);
      EXPECT_EQ(root.children[0].count + root.children[1].count, c.count);
    }
  }
}

// A box that contains the mean is kept on both sides; a query reaching both
// visits it twice.
TEST(iKDTree, StraddlingBoxIsOnBothSides) {
  BoxTree t;
  for (int i = 0; i < 16; i++) t.addPoint(Vector(float(i), 0, 0));
  t.boxes.push_back(StaticBox(Vector(7, 0, 0), Vector(8, 0, 0)));  // centre 7.5, the mean
  t.build();
  ASSERT_EQ(t.getRoot().axis, 0);
  const Shape s = shapeOf(t);
  EXPECT_EQ(s.perItem[16], 2);
  Record r;
  t.query(Vector(7.5f, 0, 0), 0.25f, r);
  EXPECT_EQ(std::count(r.items.begin(), r.items.end(), 16), 2);
}

// Sixteen items at x = 0 .. 15 split at 7.5 into leaves of 8: which side a
// query takes first, which it reaches, what it visits.
TEST(iKDTree, QueryCases) {
  BoxTree t;
  for (int i = 0; i < 16; i++) t.addPoint(Vector(float(i), 0, 0));
  t.build();
  ASSERT_EQ(t.getRoot().axis, 0);
  ASSERT_EQ(t.getRoot().split, 7.5f);
  struct Case {
    const char* name;
    float x, y, radius;
    int leaves;
    std::vector<int> items;
  };
  const Case cases[] = {
      {"on the split plane: child 0 first, then child 1", 7.5f, 0, 1, 2, {7, 8}},
      {"just above the plane: child 1 first", 7.75f, 0, 1, 2, {8, 7}},
      {"below: the high side reached when q + r reaches the plane", 6.5f, 0, 1, 2, {6, 7}},
      {"above: the low side needs s > q - r strictly", 8.5f, 0, 1, 1, {8, 9}},
      {"an item at exactly the radius is not visited", 3, 0, 1, 1, {3}},
      {"just inside the radius", 3, 0, 1.0001f, 1, {2, 3, 4}},
      {"off the line: the distance counts every axis", 3, 0.6f, 1, 1, {3}},
      {"radius 0 visits nothing", 3, 0, 0, 1, {}},
      {"a NaN point visits nothing", std::numeric_limits<float>::quiet_NaN(), 0, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r;
    t.query(Vector(c.x, c.y, 0), c.radius, r);
    EXPECT_EQ(r.leaves, c.leaves);
    EXPECT_EQ(r.items, c.items);
    for (size_t k = 0; k < r.items.size(); k++) {
      const double dx = double(t.boxes[size_t(r.items[k])].pmin.x) - c.x;
      EXPECT_NEAR(r.d2s[k], dx * dx + double(c.y) * c.y, 1e-5);
    }
  }
}

// clear leaves an empty leaf; a second build replaces (and frees, which the
// leak checker sees) the first; a build over nothing visits nothing.
TEST(iKDTree, ClearRebuildAndEmpty) {
  BoxTree t;
  for (int i = 0; i < 100; i++) t.addPoint(Vector(float(i), float(i % 7), 0));
  t.build();
  EXPECT_GE(t.getRoot().axis, 0);
  t.build();
  EXPECT_TRUE(eachItemOnce(shapeOf(t)));
  t.clear();
  const iKDTree::KDNode& root = t.getRoot();
  EXPECT_EQ(root.axis, -1);
  EXPECT_EQ(root.count, 0);
  EXPECT_EQ(root.items, nullptr);
  EXPECT_EQ(root.children, nullptr);
  Record r;
  t.query(Vector(3, 3, 0), 100, r);
  EXPECT_TRUE(r.items.empty());
  t.build();
  t.boxes.clear();
  t.build();
  EXPECT_EQ(t.getRoot().count, 0);
  t.query(Vector(0, 0, 0), 1e30f, r);
  EXPECT_TRUE(r.items.empty());
}

// A query visits exactly the points a brute-force search finds, on a
// random cloud.
TEST(iKDTree, QueryAgreesWithBruteForce) {
  BoxTree t;
  unsigned s = 12345;
  auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / float(1 << 24);
  };
  for (int i = 0; i < 3000; i++) t.addPoint(Vector(next(), next() * 0.5f, next() * 2));
  t.build();
  for (int n = 0; n < 50; n++) {
    const Vector q(next(), next() * 0.5f, next() * 2);
    const float r = 0.02f + next() * 0.2f;
    Record rec;
    t.query(q, r, rec);
    std::vector<int> want;
    for (int i = 0; i < int(t.boxes.size()); i++)
      if (r * r > (t.boxes[size_t(i)].pmin - q).lengthSqr()) want.push_back(i);
    std::sort(rec.items.begin(), rec.items.end());
    ASSERT_EQ(rec.items, want) << n;
  }
}

// A million coincident points stay one leaf; a million on one line give a
// tree of bounded depth that keeps each point once.
TEST(iKDTree, MillionPointsStayBounded) {
  constexpr int n = 1000000;
  {
    BoxTree t;
    t.boxes.assign(n, StaticBox(Vector(1, 1, 1), Vector(1, 1, 1)));
    t.build();
    EXPECT_EQ(t.getRoot().axis, -1);
    EXPECT_EQ(t.getRoot().count, n);
  }
  BoxTree t;
  t.boxes.reserve(n);
  for (int i = 0; i < n; i++) t.addPoint(Vector(float(i) * 1e-3f, 0, 0));
  t.build();
  const Shape s = shapeOf(t);
  EXPECT_LE(s.depth, iKDTree::maxDepth);
  EXPECT_TRUE(eachItemOnce(s));
  Record r;
  t.query(Vector(500, 0, 0), 0.0015f, r);
  std::sort(r.items.begin(), r.items.end());
  EXPECT_EQ(r.items, (std::vector<int>{499999, 500000, 500001}));
}

}  // namespace
}  // namespace TUtils
