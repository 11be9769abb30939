// The gizmo tree's build: triangle acceptance, the shape of small trees
// (leaves, splits, straddlers, flat meshes, empty-space cuts), its limits,
// the leaf thresholds, its memory count against what the allocator hands
// out and takes back, and its traversal stacks.
#include "geometry/treekit/MotionBounds.h"
#include "platform/testing/RandomSoup.h"
#include "volumes/envfog/tests/GizmoTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__, so the
// conditions below ask for both. The checks here are nested because a compiler without
// __has_feature could not parse the inner one.
#define TESK_TEST_HAS_ASAN 1
#endif
#endif
#ifndef TESK_TEST_HAS_ASAN
#define TESK_TEST_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || TESK_TEST_HAS_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>

namespace TeskEnvFog::Testing {
namespace {

// The bytes the process's allocator hands out at the moment: the
// sanitizer's count under AddressSanitizer (which replaces malloc), glibc's
// otherwise.
int64_t heldBytes() {
#if defined(__SANITIZE_ADDRESS__) || TESK_TEST_HAS_ASAN
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  // glibc counts whole chunks, with their headers and rounding, so differences of this figure run
  // slightly above the sizes asked for; the comparisons below allow for that.
  return int64_t(mallinfo2().uordblks);
#endif
}

// Every leaf with its depth, level (midpoint splits above it; a split with
// an empty side is an empty-space cut) and triangle identifiers.
struct LeafInfo {
  // The two differ by the number of empty-space cuts above the leaf: below a root that is a cut,
  // both children have depth 1 and level 0.
  int depth, level;
  std::vector<int> ids;
};
struct TreeShape {
  std::vector<LeafInfo> leaves;
  std::set<int> splitAxes;
  int cuts = 0;
  int maxDepth = 0, maxLevel = 0;
};

TreeShape shapeOf(const GizmoTree& tree) {
  TreeShape s;
  // A std::function, because the lambda has to call itself by name. It visits the first child
  // before the second, so the leaves are listed from the lower side to the upper; the shape checks
  // index them in that order.
  std::function<void(const SDTreeNode*, int, int)> walk = [&](const SDTreeNode* n, int depth, int level) {
    s.maxDepth = std::max(s.maxDepth, depth);
    s.maxLevel = std::max(s.maxLevel, level);
    if (n->isLeaf()) {
      LeafInfo l{depth, level, {}};
      // A leaf holds a run of pointers to triangles, not the triangles themselves, which is how
      // one triangle can be listed in several leaves.
      const SimpleStaticTriangle* const* run = n->run<SimpleStaticTriangle>();
      for (int i = 0; i < n->count; i++) l.ids.push_back(run[i]->id);
      s.leaves.push_back(l);
      return;
    }
    const SDTreeNode* c = n->children();
    // The tree does not mark its cuts, so they are recognised by their result: one child is a leaf
    // without triangles.
    const bool cut = (c[0].isLeaf() && c[0].count == 0) || (c[1].isLeaf() && c[1].count == 0);
    s.cuts += cut;
    s.splitAxes.insert(n->axis());
    walk(&c[0], depth + 1, cut ? level : level + 1);
    walk(&c[1], depth + 1, cut ? level : level + 1);
  };
  if (tree.getRoot()) walk(tree.getRoot(), 0, 0);
  return s;
}

// Each triangle is shifted slightly from the one before, so they overlap. Ten of them span about
// 0.019 on x (9 * 0.001 + 0.01), tiny beside the distance between the two clusters used below.
std::vector<SimpleStaticTriangle> cluster(const Vector& at, int n, int firstId, float size = 0.01f) {
  std::vector<SimpleStaticTriangle> out;
  for (int i = 0; i < n; i++) {
    const Vector o = at + Vector(0.001f * i, 0.0007f * i, 0.0003f * i);
    out.push_back(triangle(o, o + Vector(size, 0, 0), o + Vector(0, size, size), firstId + i));
  }
  return out;
}

// Two triangles per cell, all at z = 0.5: n = 16 gives 512 triangles whose common box has no
// extent on z. Identifiers count up from 1.
std::vector<SimpleStaticTriangle> flatGrid(int n) {
  std::vector<SimpleStaticTriangle> out;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const Vector o(float(i) / n, float(j) / n, 0.5f), dx(1.0f / n, 0, 0), dy(0, 1.0f / n, 0);
      out.push_back(triangle(o, o + dx, o + dx + dy, int(out.size()) + 1));
      out.push_back(triangle(o, o + dx + dy, o + dy, int(out.size()) + 1));
    }
  return out;
}

TEST(GizmoTreeBuild, SmallTreesHaveTheShapeOfTheirSplits) {
  const auto A = triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), 1);
  const auto B = triangle(Vector(2, 0, 0), Vector(3, 0, 0), Vector(2, 1, 0), 2);
  // On x, A covers 0 to 1 and B covers 2 to 3, so the box is 0 to 3 and its midpoint 1.5. C runs
  // from 0.5 to 2.5 and crosses that plane.
  const auto C = triangle(Vector(0.5f, 0, 0), Vector(2.5f, 0, 0), Vector(1.5f, 1, 0), 3);
  std::vector<SimpleStaticTriangle> twoClusters = cluster(Vector(0, 0, 0), 10, 1);
  for (const auto& t : cluster(Vector(1, 1, 1), 10, 11)) twoClusters.push_back(t);

  struct Case {
    const char* name;
    std::vector<SimpleStaticTriangle> tris;
    std::function<void(const GizmoTree&, const TreeShape&)> check;
  };
  const Case cases[] = {
      {"one triangle: a root leaf at depth 0", {A},
       [](const GizmoTree& t, const TreeShape& s) {
         ASSERT_TRUE(t.getRoot()->isLeaf());
         EXPECT_EQ(t.getRoot()->count, 1);
         EXPECT_EQ(t.getMaxDepth(), 0);
       }},
      {"two side by side: split at the faces box's midpoint on x", {A, B},
       [](const GizmoTree& t, const TreeShape& s) {
         const SDTreeNode* r = t.getRoot();
         ASSERT_FALSE(r->isLeaf());
         EXPECT_EQ(r->axis(), 0);
         EXPECT_EQ(r->split, 1.5f);
         ASSERT_EQ(s.leaves.size(), 2u);
         EXPECT_EQ(s.leaves[0].ids, std::vector<int>{1});
         EXPECT_EQ(s.leaves[1].ids, std::vector<int>{2});
       }},
      {"a straddler is listed on both sides", {A, B, C},
       [](const GizmoTree& t, const TreeShape& s) {
         ASSERT_EQ(s.leaves.size(), 2u);
         EXPECT_EQ(s.leaves[0].ids, (std::vector<int>{1, 3}));
         // The order within a leaf is compared too: the straddler comes after triangle 1 on the
         // lower side and before triangle 2 on the upper.
         EXPECT_EQ(s.leaves[1].ids, (std::vector<int>{3, 2}));
       }},
      {"a flat mesh splits only on its plane's axes", flatGrid(16),
       [](const GizmoTree&, const TreeShape& s) {
         EXPECT_GT(s.leaves.size(), 8u);
         EXPECT_EQ(s.splitAxes.count(2), 0u);
       }},
      {"empty-space cuts do not raise the level", twoClusters,
       [](const GizmoTree&, const TreeShape& s) {
         EXPECT_GT(s.cuts, 0);
         bool deeperThanLevel = false;
         // One leaf whose depth exceeds its level is proof enough, since a cut adds to the depth
         // alone.
         for (const auto& l : s.leaves) deeperThanLevel = deeperThanLevel || l.depth > l.level;
         EXPECT_TRUE(deeperThanLevel);
       }},
      {"no valid triangle: an empty-leaf root with an empty box",
       {triangle(Vector(0, 0, 0), Vector(0, 0, 0), Vector(1, 0, 0), 1)},
       [](const GizmoTree& t, const TreeShape&) {
         ASSERT_NE(t.getRoot(), nullptr);
         EXPECT_TRUE(t.getRoot()->isLeaf());
         EXPECT_EQ(t.getRoot()->count, 0);
         // The one triangle given has two equal corners and is refused when added, so the build
         // starts from nothing and must still produce a root.
         EXPECT_TRUE(t.getRootBox().isEmpty());
         EXPECT_EQ(t.getMaxDepth(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = buildTree(c.tris);
    const TreeShape s = shapeOf(*tree);
    c.check(*tree, s);
    // The depth counted by walking the nodes is held against the depth the tree reports, for each
    // shape above.
    EXPECT_EQ(s.maxDepth, tree->getMaxDepth());
  }
}

TEST(GizmoTreeBuild, RefusesDegenerateAndNonFiniteTriangles) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    SimpleStaticTriangle t;
    bool stored;
  };
  const Case cases[] = {
      {"valid", triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), 1), true},
      {"two equal corners", triangle(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 1, 0), 2), false},
      {"collinear", triangle(Vector(0, 0, 0), Vector(1, 1, 1), Vector(2, 2, 2), 3), false},
      {"normal below 1e-12", triangle(Vector(0, 0, 0), Vector(1e-7f, 0, 0), Vector(0, 1e-7f, 0), 4), false},
      {"a NaN coordinate", triangle(Vector(0, 0, 0), Vector(nan, 0, 0), Vector(0, 1, 0), 5), false},
      {"an infinite coordinate", triangle(Vector(0, 0, 0), Vector(INFINITY, 0, 0), Vector(0, 1, 0), 6), false},
  };
  // One tree takes all the rows, so the count checked after each also shows that a refusal leaves
  // the triangles already stored alone.
  GizmoTree tree;
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SimpleStaticTriangle* s = tree.addTriangle(c.t);
    EXPECT_EQ(s != nullptr, c.stored);
    if (s) {
      stored++;
      EXPECT_EQ(s->id, c.t.id);
      for (int i = 0; i < 9; i++) EXPECT_EQ(s->p[i], c.t.p[i]);
    }
    EXPECT_EQ(tree.getTriangleCount(), stored);
  }
  tree.build(nullptr, nullptr, 1, 0);
  // The refused collinear triangle reaches x = 2 and another reaches infinity; either would push
  // this bound past 1 had it been taken into the box.
  EXPECT_EQ(tree.getRootBox().pmax.x, 1.0f);  // only the valid triangle's box
}

TEST(GizmoTreeBuild, StraddlersAreClippedExactlyAtThePlane) {
  // The crossings of a slanted triangle with x = 1/3 lie on the plane, not a rounding away.
  const auto t = triangle(Vector(0, 0.1f, 0.3f), Vector(1, 0.7f, 0.9f), Vector(0.2f, 0.9f, 0.1f), 1);
  // 1/3 has no exact float form, so a crossing found by interpolating along an edge could land a
  // rounding step beside the plane. The equalities below are exact for that reason.
  const float plane = 1.0f / 3.0f;
  MotionBounds lower, upper;
  // The three edges are clipped one after another into the same two bounds. The corners lie at x =
  // 0, 1 and 0.2, so the first two edges cross the plane and the third stays below it.
  for (int k = 0; k < 3; k++)
    clipFaceBounds<float>(t.vertex(k), 0.0f, t.vertex((k + 1) % 3), 0.0f, 0, plane, Vector(0, 0, 0), lower, upper,
                          CrossingTime::atPlane, CrossingCoordinate::onPlane);
  EXPECT_EQ(lower.box.pmax.x, plane);
  EXPECT_EQ(upper.box.pmin.x, plane);
  EXPECT_EQ(lower.box.pmin.x, 0.0f);
  EXPECT_EQ(upper.box.pmax.x, 1.0f);
}

TEST(GizmoTreeBuild, LeafThresholdsGrowWithTheLevel) {
  GizmoTree tree;
  // The rows fit 2 * level + 1 up to level 30 (61 there) and 2 * level * (level - 29) + 1 beyond
  // it: 2 * 31 * 2 + 1 = 125 and 2 * 60 * 31 + 1 = 3721.
  const std::pair<int, int> thresholds[] = {{0, 1}, {1, 3}, {29, 59}, {30, 61}, {31, 125}, {60, 3721}};
  for (auto [level, n] : thresholds) {
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(tree.leafThreshold(level), n);
  }
}

TEST(GizmoTreeBuild, DepthAndLevelStayWithinTheirLimits) {
  // Many long triangles crossing one another everywhere push the build to straddle.
  std::vector<SimpleStaticTriangle> fan;
  // The base of each triangle runs between roughly opposite points of the unit circle, turned by
  // 0.06 radians from one to the next, and the tips gather near (0, 0, 1). No plane separates them
  // well.
  for (int i = 0; i < 100; i++) {
    const float a = 0.06f * i;
    fan.push_back(triangle(Vector(std::cos(a), std::sin(a), 0.003f * i), Vector(-std::cos(a), -std::sin(a), 0),
                           Vector(0.003f * i, 0, 1), i + 1));
  }
  for (const auto& tris : {fan, trianglesOf(TUtils::randomSoup(5000, 7))}) {
    auto tree = buildTree(tris);
    const TreeShape s = shapeOf(*tree);
    EXPECT_LE(s.maxDepth, 241);
    EXPECT_LE(s.maxLevel, 61);
    // A set, because a straddler is in several leaves. Its size equals the input's only if no
    // triangle was lost on the way down.
    std::set<int> seen;
    for (const auto& l : s.leaves) seen.insert(l.ids.begin(), l.ids.end());
    EXPECT_EQ(seen.size(), tris.size()) << "every triangle is in some leaf";
  }
}

TEST(GizmoTreeBuild, MemoryAndStacksFollowTheTree) {
  auto tree = buildTree(trianglesOf(TUtils::randomSoup(5000, 3)), 3);
  const int depth = tree->getMaxDepth();
  ASSERT_GT(depth, 0);
  ASSERT_EQ(tree->getStackCount(), 3);
  for (int i = 0; i < 3; i++) {
    const TraversalStack& s = tree->getStack(i);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.buffer) % 128, 0u);
    EXPECT_EQ(s.depth, depth);
    // The allocation (64 depth + 416 bytes, its address just below the
    // buffer) holds 2 depth + 8 entries past the aligned start.
    uintptr_t raw;
    // The address the allocator returned is kept in the bytes just before the aligned buffer, and
    // the end of the block can be worked out only from it. At depth 10 the block is 64 * 10 + 416
    // = 1056 bytes and has to hold 28 entries.
    std::memcpy(&raw, static_cast<char*>(s.buffer) - sizeof(raw), sizeof(raw));
    const uintptr_t end = raw + 64 * uintptr_t(depth) + 416;
    EXPECT_GE(end - reinterpret_cast<uintptr_t>(s.buffer),
              uintptr_t(GizmoTree::stackEntries(depth)) * GizmoTree::stackEntryBytes);
  }
  // What the tree holds by its own count is what the allocator takes back
  // when the tree goes: its triangle, node and leaf-pointer blocks, the
  // three stacks and their buffers (and the tree object itself).
  const int64_t counted = tree->getMemUsage();
  // Read directly before the reset, and again directly after it, so that the difference is what
  // the tree released and nothing else.
  const int64_t before = heldBytes();
  tree.reset();
  const int64_t released = before - heldBytes();
  // The tree's own count leaves out the object, which the reset frees as well, so its size is
  // added. The margin of 2 percent plus 4096 bytes takes up the allocator's overhead.
  EXPECT_NEAR(double(counted + int64_t(sizeof(GizmoTree))), double(released), 0.02 * double(released) + 4096);

  // A second build with another stack count remakes the stacks; freeMem
  // empties the lists, and what it gives back is what the count drops by.
  tree = buildTree(trianglesOf(TUtils::randomSoup(5000, 3)), 3);
  // No triangles are added again: the second build works from those the tree already holds, which
  // is why the depth must come out the same.
  tree->build(nullptr, nullptr, 1, 0);
  EXPECT_EQ(tree->getStackCount(), 1);
  EXPECT_EQ(tree->getMaxDepth(), depth);
  const int64_t countedBuilt = tree->getMemUsage();
  const int64_t held = heldBytes();
  tree->freeMem();
  const int64_t freed = held - heldBytes();
  EXPECT_GT(freed, 0);
  // Here the object itself stays, so its size is not added; the drop in the tree's count is
  // compared with the drop in the allocator's.
  EXPECT_NEAR(double(countedBuilt - tree->getMemUsage()), double(freed), 0.02 * double(freed) + 4096);
  EXPECT_GT(tree->getMemUsage(), 0) << "the one stack stays";
}

}  // namespace
}  // namespace TeskEnvFog::Testing
