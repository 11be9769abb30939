// The quad forest as the refinement records it and the relight walks it:
// cuts recorded out of face order, finished (roots sorted, leaves turned
// into their faces' points), then hits located by the child rules.
#include "sh/QuadForest.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

// Faces 0 and 1 of a mesh; face 1 cut in two through its edge 2 (new face
// 2), then face 0 in four (new faces 3 to 5); face i's points are
// 10i, 10i + 1, 10i + 2.
struct Cut {
  QuadForest forest;
  int points[18];
  Cut() {
    for (int i = 0; i < 18; i++) points[i] = 10 * (i / 3) + i % 3;
    forest.faceNodes.setCount(2);
    forest.faceNodes[0] = forest.faceNodes[1] = -1;
    forest.recordSplit(1, 2, 2);
    forest.recordSplit(0, 3, QuadForestNode::quad);
    forest.finish(points);
  }
};

TEST(QuadForest, FinishSortsTheRootsAndNamesTheLeavesPoints) {
  Cut c;
  ASSERT_EQ(c.forest.roots.count(), 2);
  EXPECT_EQ(c.forest.roots[0].face(), 0);
  EXPECT_EQ(c.forest.roots[0].kind, QuadForestNode::quad);
  EXPECT_EQ(c.forest.roots[1].face(), 1);
  EXPECT_EQ(c.forest.roots[1].kind, 2);
  EXPECT_EQ(c.forest.nodes.count(), 2 + 4);
  for (int i = 0; i < c.forest.nodes.count(); i++) EXPECT_EQ(c.forest.nodes[i].kind, QuadForestNode::leaf) << i;
  std::string why;
  EXPECT_TRUE(c.forest.check(60, why)) << why;
  EXPECT_EQ(c.forest.faceNodes.count(), 0);
  EXPECT_EQ(c.forest.findRoot(5), -1);
}

TEST(QuadForest, HitsFollowTheChildRules) {
  Cut c;
  struct Case {
    const char* label;
    int face;
    float bary[3];
    int leafFace;  // whose points the leaf names
    float expected[3];
  } cases[] = {
      {"the centre of a face cut in four: child 0", 0, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, 0, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
      {"near corner 0: child 1", 0, {0.8f, 0.1f, 0.1f}, 3, {0.2f, 0.6f, 0.2f}},
      {"near corner 2: child 3", 0, {0.1f, 0.2f, 0.7f}, 5, {0.4f, 0.4f, 0.2f}},
      {"cut in two, b2 <= b0: child 0", 1, {0.5f, 0.3f, 0.2f}, 1, {0.3f, 0.3f, 0.4f}},
      {"cut in two, b2 > b0: child 1", 1, {0.2f, 0.3f, 0.5f}, 2, {0.4f, 0.3f, 0.3f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    int points[3];
    float out[3];
    c.forest.locate(k.face, k.bary, c.points, points, out);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(points[i], 10 * k.leafFace + i);
      EXPECT_NEAR(out[i], k.expected[i], 1e-6);
    }
  }
}

TEST(QuadForest, AFaceWithoutCutsKeepsItsPointsAndCoordinates) {
  QuadForest empty;
  const int points[3] = {4, 5, 6};
  const float bary[3] = {0.2f, 0.3f, 0.5f};
  int found[3];
  float out[3];
  empty.locate(0, bary, points, found, out);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(found[i], points[i]);
    EXPECT_EQ(out[i], bary[i]);
  }
}

}  // namespace
