// The static triangle tree's split search, face partition, node build and
// walk, on small scenes whose answers are known.
#include "RayTestSupport.h"

#include "platform/core/RecordingProgress.h"

#include <array>

namespace TeskRaycast {

typedef DefaultRayServer::StaticTree Tree;

// Reaches the node build directly, to put a node at a chosen level.
struct SDTreeBunchTestAccess {
  static void buildNode(Tree& tree, SDTreeNode* node, const StaticBox& cell, const FaceListRef<SimpleStaticTriangle>& faces,
                        int count, int level) {
    StaticBox facesBox;
    for (int i = 0; i < count; i++) facesBox.addBox(faces.list->box(faces.first + i));
    tree.buildNode(node, cell, facesBox, faces, count, level, 0, nullptr, nullptr, 0, 0);
  }
};

namespace {

TEST(SDTreeBunch, ClassicSplitSearch) {
  const StaticBox cell = box(Vector(0, 0, 0), Vector(10, 10, 10));
  const float halfArea4 = 4.0f * 20.0f + 100.0f;  // a part 4 wide of the 10 x 10 x 10 cell
  struct SearchCase {
    const char* name;
    std::vector<StaticBox> faces;
    int axis;
    float position;
    int childLevel, left, right;
    float cost;  // 0: not checked
  } cases[] = {
      {"faces flat on every axis: no split", std::vector<StaticBox>(5, box(Vector(1, 2, 3), Vector(1, 2, 3))), 255, 0, 0,
       0, 0, 0},
      {"faces from x = 6 to the cell's end: the low empty-space cut",
       std::vector<StaticBox>(8, box(Vector(6, 0, 0), Vector(10, 10, 10))), 0, 6.0f, 3, 0, 8, 0.89f * 8 * halfArea4},
      {"faces up to x = 4: the high empty-space cut",
       std::vector<StaticBox>(8, box(Vector(0, 0, 0), Vector(4, 10, 10))), 0, 4.0f, 3, 8, 0, 0.89f * 8 * halfArea4},
      {"faces filling the cell: midpoints only, equal costs going to the last axis",
       std::vector<StaticBox>(4, box(Vector(0, 0, 0), Vector(10, 10, 10))), 2, 5.0f, 4, 4, 4, 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxList faces(c.faces);
    StaticBox facesBox;
    for (const StaticBox& b : c.faces) facesBox.addBox(b);
    Tree tree;
    SplitChoice choice;
    float cost = tree.findSplitClassic(cell, facesBox, 3, FaceListRef<SimpleStaticTriangle>{0, &faces.list},
                                       int(c.faces.size()), choice);
    EXPECT_EQ(choice.axis, c.axis);
    if (c.axis == 255) continue;
    EXPECT_EQ(choice.position, c.position);
    EXPECT_EQ(choice.childLevel, c.childLevel);
    EXPECT_EQ(choice.leftEstimate, c.left);
    EXPECT_EQ(choice.rightEstimate, c.right);
    if (c.cost > 0) {
      EXPECT_FLOAT_EQ(cost, c.cost);
    }
  }
}

// From 100 faces on, one face in s = 2 is counted and the counts doubled.
TEST(SDTreeBunch, ClassicSearchSamplesLargeLists) {
  std::vector<StaticBox> faces;
  for (int i = 0; i < 100; i++) {
    const float x = i % 2 ? 1.0f : 7.0f;  // odd entries left of the midpoint, even ones right
    faces.push_back(box(Vector(x, 0, 0), Vector(x + 2, 10, 10)));
  }
  BoxList list(faces);
  Tree tree;
  SplitChoice choice;
  tree.findSplitClassic(box(Vector(0, 0, 0), Vector(10, 10, 10)), box(Vector(1, 0, 0), Vector(9, 10, 10)), 0,
                        FaceListRef<SimpleStaticTriangle>{0, &list.list}, 100, choice);
  ASSERT_EQ(choice.axis, 0);
  EXPECT_EQ(choice.position, 5.0f);
  // Sampled: entries 0-3, 8-11, 16-19, 24-27 of each of the three groups of
  // 32 (eight odd ones each, left of 5), then 96 and 98 (right).
  EXPECT_EQ(choice.leftEstimate, 2 * 24);
  EXPECT_EQ(choice.rightEstimate, 2 * 26);
}

struct TriangleFixture {
  std::vector<SimpleStaticTriangle> tris;
  FaceBoxList<SimpleStaticTriangle> list;
  explicit TriangleFixture(const std::vector<std::array<Vector, 3>>& corners) : tris(corners.size()) {
    list.resize(int(corners.size()) + 15);
    for (size_t i = 0; i < corners.size(); i++) {
      StaticBox b;
      for (int k = 0; k < 3; k++) {
        tris[i].p[3 * k] = corners[i][k].x;
        tris[i].p[3 * k + 1] = corners[i][k].y;
        tris[i].p[3 * k + 2] = corners[i][k].z;
        b.addPoint(corners[i][k]);
      }
      tris[i].id = int(i) + 1;
      list.setBox(int(i), b);
      list.faces[i] = &tris[i];
    }
  }
};

// Partition at x = 1 of one face at a time: which child gets it, and with what box.
TEST(SDTreeBunch, PartitionSendsEachFaceWhereItLies) {
  struct PartCase {
    const char* name;
    std::array<Vector, 3> face;
    bool left, right;
    StaticBox leftBox, rightBox;  // checked where the face goes
  } cases[] = {
      {"maximum on the plane: left only", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, true, false,
       box(Vector(0, 0, 0), Vector(1, 1, 0)), StaticBox()},
      {"minimum on the plane: right only", {Vector(1, 0, 0), Vector(2, 0, 0), Vector(1, 1, 0)}, false, true, StaticBox(),
       box(Vector(1, 0, 0), Vector(2, 1, 0))},
      {"lying in the plane: left only", {Vector(1, 0, 0), Vector(1, 1, 0), Vector(1, 0, 1)}, true, false,
       box(Vector(1, 0, 0), Vector(1, 1, 1)), StaticBox()},
      {"straddling: both sides, cut at the plane", {Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 2, 0)}, true, true,
       box(Vector(0, 0, 0), Vector(1, 2, 0)), box(Vector(1, 0, 0), Vector(2, 1, 0))},
      {"vertex in the plane, the others on both sides", {Vector(1, 0, 0), Vector(0, 2, 0), Vector(2, 4, 0)}, true, true,
       box(Vector(0, 0, 0), Vector(1, 3, 0)), box(Vector(1, 0, 0), Vector(2, 4, 0))},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleFixture fx({c.face});
    DefaultRayServer server;  // for a tree with its per-thread records
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    server.addStaticTriangle(nullptr, 1, v);
    server.build(1, nullptr, nullptr, nullptr);
    Tree& tree = server.getStaticTree();
    ASSERT_TRUE(tree.reserveBuildStorage(0, 1));
    StaticBox lb, rb;
    int lc, rc;
    tree.partitionFaces(FaceListRef<SimpleStaticTriangle>{0, &fx.list}, 0, 0, 0, 1, 1.0f, lb, rb, lc, rc);
    EXPECT_EQ(lc, c.left ? 1 : 0);
    EXPECT_EQ(rc, c.right ? 1 : 0);
    auto& td = *tree.getThreadData(0);
    if (c.left) {
      EXPECT_EQ(lb.pmin, c.leftBox.pmin);
      EXPECT_EQ(lb.pmax, c.leftBox.pmax);
      EXPECT_EQ(td.ownStore.faces[0], &fx.tris[0]);
    } else {
      EXPECT_TRUE(lb.isEmpty());
    }
    if (c.right) {
      EXPECT_EQ(rb.pmin, c.rightBox.pmin);
      EXPECT_EQ(rb.pmax, c.rightBox.pmax);
      EXPECT_EQ(td.levelCurrent->list.count, 1);
    } else {
      EXPECT_TRUE(rb.isEmpty());
    }
  }
}

// The partition of a list in place (the own store is also the node's list),
// with a count that is no multiple of 16, keeps the order and the counts.
TEST(SDTreeBunch, PartitionInPlaceKeepsTheOrder) {
  DefaultRayServer server;
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  server.addStaticTriangle(nullptr, 1, v);
  server.build(1, nullptr, nullptr, nullptr);
  Tree& tree = server.getStaticTree();
  const int n = 37;
  ASSERT_TRUE(tree.reserveBuildStorage(0, n));
  auto& own = tree.getThreadData(0)->ownStore;
  std::vector<SimpleStaticTriangle> tris(n);
  for (int i = 0; i < n; i++) {
    const float x = float(i % 3);  // boxes at 0 and 1 lie left of 1.75, at 2 right of it
    own.setBox(i, box(Vector(x, 0, 0), Vector(x + 0.5f, 1, 1)));
    own.faces[i] = &tris[i];
  }
  StaticBox lb, rb;
  int lc, rc;
  tree.partitionFaces(FaceListRef<SimpleStaticTriangle>{0, &own}, 0, 0, 0, n, 1.75f, lb, rb, lc, rc);
  EXPECT_EQ(lc, 25);
  EXPECT_EQ(rc, 12);
  auto& right = tree.getThreadData(0)->levelCurrent->list;
  for (int i = 0, l = 0, r = 0; i < n; i++) {
    if (i % 3 == 2)
      EXPECT_EQ(right.faces[r++], &tris[i]);
    else
      EXPECT_EQ(own.faces[l++], &tris[i]);
  }
  EXPECT_EQ(lb.pmax.x, 1.5f);
  EXPECT_EQ(rb.pmin.x, 2.0f);
}

// Runs of 16 faces that lie wholly on one side are moved as blocks: the lists
// and boxes must be those of the face-by-face rule, in place, for every mix of
// whole and mixed blocks and a tail that is no whole block.
TEST(SDTreeBunch, PartitionMovesWholeBlocksAsTheFaceRuleWould) {
  struct BlockCase {
    const char* name;
    std::string sides;  // per block of 16: L all left, R all right, M mixed; then a tail of 5 mixed
  } cases[] = {{"left, right, mixed, left", "LRML"}, {"right first", "RRLM"}, {"mixed only", "MM"}, {"whole blocks only", "LLRR"}};
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultRayServer server;
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    server.addStaticTriangle(nullptr, 1, v);
    server.build(1, nullptr, nullptr, nullptr);
    Tree& tree = server.getStaticTree();
    const int n = 16 * int(c.sides.size()) + 5;
    ASSERT_TRUE(tree.reserveBuildStorage(0, n));
    auto& own = tree.getThreadData(0)->ownStore;
    std::vector<SimpleStaticTriangle> tris{size_t(n)};
    std::vector<int> expectLeft, expectRight;
    StaticBox expectLb, expectRb;
    for (int i = 0; i < n; i++) {
      const char kind = i / 16 < int(c.sides.size()) ? c.sides[size_t(i / 16)] : 'M';
      const bool left = kind == 'L' || (kind == 'M' && i % 2 == 0);
      const float x = left ? 0.1f * float(i % 7) : 2.0f + 0.1f * float(i % 5);
      const StaticBox b = box(Vector(x, float(i), 0), Vector(x + 0.5f, float(i) + 1, 1));
      own.setBox(i, b);
      own.faces[i] = &tris[size_t(i)];
      (left ? expectLeft : expectRight).push_back(i);
      (left ? expectLb : expectRb).addBox(b);
    }
    StaticBox lb, rb;
    int lc, rc;
    tree.partitionFaces(FaceListRef<SimpleStaticTriangle>{0, &own}, 0, 0, 0, n, 1.75f, lb, rb, lc, rc);
    ASSERT_EQ(lc, int(expectLeft.size()));
    ASSERT_EQ(rc, int(expectRight.size()));
    auto& right = tree.getThreadData(0)->levelCurrent->list;
    for (int k = 0; k < lc; k++) {
      EXPECT_EQ(own.faces[k], &tris[size_t(expectLeft[size_t(k)])]);
      EXPECT_EQ(own.bounds[1][k], float(expectLeft[size_t(k)]));
    }
    for (int k = 0; k < rc; k++) {
      EXPECT_EQ(right.faces[k], &tris[size_t(expectRight[size_t(k)])]);
      EXPECT_EQ(right.bounds[4][k], float(expectRight[size_t(k)]) + 1);
    }
    EXPECT_EQ(lb.pmin, expectLb.pmin);
    EXPECT_EQ(lb.pmax, expectLb.pmax);
    EXPECT_EQ(rb.pmin, expectRb.pmin);
    EXPECT_EQ(rb.pmax, expectRb.pmax);
  }
}

// The classic leaf rule at a node's level: up to (int)(level * coef + 1)
// faces below maxLevels / 2, growing with (level - maxLevels / 2 + 1) from
// there, and always a leaf beyond maxLevels.
TEST(SDTreeBunch, LeafSizeLimitByLevel) {
  struct LeafCase {
    int level, faces;
    bool leaf;
  } cases[] = {{0, 1, true},   {0, 2, false},  {10, 21, true},  {10, 22, false}, {30, 61, true},
               {30, 62, false}, {59, 3541, true}, {59, 3542, false}, {60, 3661, true}, {61, 4000, true}};
  for (const LeafCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.faces << " faces");
    // Faces spread along x, so that a split is always found and accepted.
    DefaultRayServer server;
    TriangleSoup soup;
    for (int i = 0; i < c.faces; i++) {
      const float x = float(i) / float(c.faces);
      soup.add(Vector(x, 0, 0), Vector(x + 0.5f / float(c.faces), 0, 0), Vector(x, 1, 1));
    }
    addSoup(server, soup);
    server.build(1, nullptr, nullptr, nullptr);
    Tree& tree = server.getStaticTree();
    ASSERT_EQ(tree.maxLevels, 40);  // the server's initial parameters...
    tree.maxLevels = 60;            // ...set to the default of the tree
    ASSERT_TRUE(tree.reserveBuildStorage(0, c.faces));
    BruteForce records(soup);
    auto& own = tree.getThreadData(0)->ownStore;
    for (int i = 0; i < c.faces; i++) {
      StaticBox b;
      for (int k = 0; k < 3; k++) b.addPoint(records.triangles[i].vertex(k));
      own.setBox(i, b);
      own.faces[i] = &records.triangles[i];
    }
    SDTreeNode node;
    SDTreeBunchTestAccess::buildNode(tree, &node, box(Vector(0, 0, 0), Vector(1, 1, 1)),
                                     FaceListRef<SimpleStaticTriangle>{0, &own}, c.faces, c.level);
    EXPECT_EQ(node.isLeaf(), c.leaf);
    if (c.leaf) {
      EXPECT_EQ(int(node.count), c.faces);
    }
  }
}

TEST(SDTreeBunch, OneTriangleIsARootLeafAndItsHitWeightsItsCorners) {
  DefaultRayServer server;
  const float v[9] = {0, 0, 0, 4, 0, 1, 0, 3, 2};
  server.addStaticTriangle(nullptr, 5, v);
  server.build(1, nullptr, nullptr, nullptr);
  const Tree& tree = server.getStaticTree();
  ASSERT_NE(tree.getRoot(), nullptr);
  EXPECT_TRUE(tree.getRoot()->isLeaf());
  EXPECT_EQ(tree.getRoot()->count, 1u);

  RayRecord ray;
  const double o[3] = {1.0, 1.0, 10.0};
  ray.setRay(o, normalize(Vector(0.1f, -0.05f, -1.0f)), 0.0, 1e30);
  ASSERT_EQ(tree.intersect(ray), 1);
  EXPECT_EQ(ray.hit.surfaceTag, 5);
  const float* w = ray.hit.coords;
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
  for (int a = 0; a < 3; a++) {
    const double fromWeights = w[0] * v[a] + w[1] * v[3 + a] + w[2] * v[6 + a];
    const double alongRay = ray.origin[a] + ray.hit.distance * ray.direction[a];
    EXPECT_NEAR(fromWeights, alongRay, 1e-5) << "axis " << a;
  }
  // Parallel to the face's plane: never a hit.
  RayRecord parallel;
  const double po[3] = {-1.0, 1.0, -0.25};
  parallel.setRay(po, Vector(4, 0, 1), 0.0, 1e30);  // along p1 - p0
  EXPECT_EQ(tree.intersect(parallel), 0);
  // Missing the scene box: no node is visited.
  RayRecord away;
  away.setRay(o, Vector(0, 0, 1), 0.0, 1e30);
  EXPECT_EQ(tree.intersect(away), 0);
  EXPECT_EQ(away.hit.visitedNodes, 0);
}

TEST(SDTreeBunch, EqualDistancesKeepTheFaceTestedFirst) {
  DefaultRayServer server;
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  server.addStaticTriangle(nullptr, 1, v);
  server.addStaticTriangle(nullptr, 2, v);
  server.build(1, nullptr, nullptr, nullptr);
  RayRecord ray;
  const double o[3] = {0.25, 0.25, 1.0};
  ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
  ASSERT_EQ(server.getStaticTree().intersect(ray), 1);
  EXPECT_EQ(ray.hit.surfaceTag, 1);
}

// Only degenerate faces: an empty tree, and the statistics say so.
TEST(SDTreeBunch, DegenerateFacesBuildAnEmptyTree) {
  DefaultRayServer server;
  const float degenerate[3][9] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {1, 2, 3, 1, 2, 3, 4, 5, 6}};
  for (int i = 0; i < 3; i++) server.addStaticTriangle(nullptr, i + 1, degenerate[i]);
  RecordingProgress progress;
  server.build(1, nullptr, &progress, nullptr);
  const Tree& tree = server.getStaticTree();
  ASSERT_NE(tree.getRoot(), nullptr);
  EXPECT_TRUE(tree.getRoot()->isLeaf());
  EXPECT_EQ(tree.getRoot()->count, 0u);
  RayRecord ray;
  const double o[3] = {0.5, 0.5, 0.5};
  ray.setRay(o, Vector(0, 0, 1), 0.0, 1e30);
  EXPECT_EQ(tree.intersect(ray), 0);

  std::vector<std::string> stats = progress.messages(ProgressCallback::levelStatistics);
  ASSERT_EQ(stats.size(), 9u);
  EXPECT_EQ(stats[0], "SDTree statistics:");
  EXPECT_EQ(stats[1], "Total number of faces stored: 3");
  EXPECT_EQ(stats[2], "Max tree depth: 0");
  EXPECT_EQ(stats[3], "Average tree depth: 0");
  EXPECT_EQ(stats[4], "Number of tree nodes: 1");
  EXPECT_EQ(stats[5], "Number of tree faces: 0");
  EXPECT_EQ(stats[6], "Number of tree leafs: 0");
  EXPECT_EQ(stats[7], "Average faces/leaf: 0");
  EXPECT_EQ(stats[8].rfind("Memory usage: ", 0), 0u);
  // The block is indented as one.
  std::vector<RecordingProgress::Entry> entries = progress.entries();
  int begins = 0, ends = 0;
  for (const auto& e : entries) {
    begins += e.entry == RecordingProgress::entryBeginBlock;
    ends += e.entry == RecordingProgress::entryEndBlock;
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

TEST(SDTreeBunch, EmptyStorageBuildsNothing) {
  DefaultRayServer server;
  RecordingProgress progress;
  server.build(1, nullptr, &progress, nullptr);
  EXPECT_EQ(server.getStaticTree().getRoot(), nullptr);
  EXPECT_TRUE(progress.messages(ProgressCallback::levelStatistics).empty());
}

// A build reads the stored triangles again; freeMem empties them.
TEST(SDTreeBunch, RebuildUsesTheSameTrianglesUntilFreeMem) {
  Tree tree;
  TriangleSoup soup = randomSoup(3000, 3);
  for (int i = 0; i < soup.count(); i++) {
    SimpleStaticTriangle* t = tree.newTriangle();
    t->id = i + 1;
    std::copy(&soup.vertices[9 * size_t(i)], &soup.vertices[9 * size_t(i)] + 9, t->p);
  }
  tree.build(nullptr, nullptr, 1, 0);
  const int64_t faces = tree.getTreeFaceCount();
  const int nodes = tree.getNodeCount();
  EXPECT_GE(faces, 3000);
  tree.build(nullptr, nullptr, 1, 0);
  EXPECT_EQ(tree.getTreeFaceCount(), faces);
  EXPECT_EQ(tree.getNodeCount(), nodes);
  EXPECT_GT(tree.getMemUsage(), int64_t(3000 * sizeof(SimpleStaticTriangle)));
  tree.freeMem();
  EXPECT_EQ(tree.triangleCount(), 0);
  EXPECT_EQ(tree.getRoot(), nullptr);
  EXPECT_LT(tree.getMemUsage(), 1024);  // the per-thread records themselves stay
}

// An abort during the gathering empties the tree; the next build is whole.
TEST(SDTreeBunch, AbortedBuildLeavesNoFacesAndTheNextBuildStartsAfresh) {
  Tree tree;
  TriangleSoup soup = randomSoup(12000, 4);
  for (int i = 0; i < soup.count(); i++) {
    SimpleStaticTriangle* t = tree.newTriangle();
    t->id = i + 1;
    std::copy(&soup.vertices[9 * size_t(i)], &soup.vertices[9 * size_t(i)] + 9, t->p);
  }
  RecordingProgress progress;
  progress.abortOnPoll(1);
  tree.build(&progress, nullptr, 1, 0);
  EXPECT_EQ(tree.getTreeFaceCount(), 0);
  RayRecord ray;
  const double o[3] = {0.5, 0.5, -1.0};
  ray.setRay(o, Vector(0, 0, 1), 0.0, 1e30);
  EXPECT_EQ(tree.intersect(ray), 0);

  progress.setAbort(0);
  progress.abortOnPoll(0);
  tree.build(&progress, nullptr, 1, 0);
  EXPECT_GE(tree.getTreeFaceCount(), 12000);
  // Straight up through the first triangle's centroid.
  const double c[3] = {(soup.vertices[0] + soup.vertices[3] + soup.vertices[6]) / 3.0,
                       (soup.vertices[1] + soup.vertices[4] + soup.vertices[7]) / 3.0, -1.0};
  ray.setRay(c, Vector(0, 0, 1), 0.0, 1e30);
  EXPECT_EQ(tree.intersect(ray), 1);
}

}  // namespace
}  // namespace TeskRaycast
