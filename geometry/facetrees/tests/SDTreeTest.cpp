// The static face tree through its real use: trees built over the bunny and
// random soups, single-threaded and on a thread manager, checked ray by ray
// against a brute-force scan; build messages, statistics, aborts; the face
// test's edge cases on hand-made triangles.
#include "geometry/facetrees/SDTree.h"
#include "geometry/facetrees/tests/FaceTreeTestSupport.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/ThreadManager.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>

using namespace TUtils;
using namespace facetreetest;

namespace {

typedef SDTree<MeshInfoFace, 1000, 1000> MeshTree;
typedef SDTree<TexFace, 20000, 20000> UVTreeType;

struct MeshTreeFixture {
  TriangleMeshView view;
  MeshTree tree;
  explicit MeshTreeFixture(const ObjMesh& m) {
    view.vertices = m.vertices.data();
    view.faces = m.faces.data();
    tree.mesh = &view;
    for (int i = 0; i < m.numFaces(); i++) tree.faces.newElement()->index = i;
  }
};

TreeResult trace(const MeshTree& tree, const TestRay& r, int64_t skip = -1) { return traceTree<MeshInfoFace>(tree, r, skip); }

std::vector<TreeResult> traceAll(const MeshTree& tree, const std::vector<TestRay>& rays) {
  return traceTreeAll<MeshInfoFace>(tree, rays);
}

std::vector<BruteHit> scanAll(const BruteForce& brute, const std::vector<TestRay>& rays) {
  std::vector<BruteHit> out(rays.size());
  parallelFor(int(rays.size()), [&](int i) { out[size_t(i)] = brute.nearest(rays[size_t(i)]); });
  return out;
}

// Leaves left to right, each leaf's face indices sorted.
void collectLeaves(const SDTreeNode* node, std::vector<std::vector<int>>& leaves) {
  if (node->isLeaf()) {
    std::vector<int> ids;
    for (int i = 0; i < node->count; i++) ids.push_back(node->leafFaces<MeshInfoFace>()[i]->index);
    std::sort(ids.begin(), ids.end());
    leaves.push_back(ids);
    return;
  }
  collectLeaves(node->children(), leaves);
  collectLeaves(node->children() + 1, leaves);
}

struct Stats {
  int maxDepth, leafCount, depthSum, nodes, leafFaces;
  bool operator==(const Stats&) const = default;
};
Stats statsOf(MeshTree& t) {
  return {t.maxDepth, t.leafCount, t.depthSum, t.nodes.count(), t.leafFaces.count()};
}

// Every build road gives the nearest face and distance of a brute-force scan.
void expectNearestHitsEqualBruteForce(const char* name, const ObjMesh& mesh) {
  ThreadManager manager(8);
  const std::vector<TestRay> rays = randomRays(meshBounds(mesh.vertices), raysPerScan, 11);
  BruteForce brute(mesh.vertices, nullptr, mesh.faces);
  const std::vector<BruteHit> expected = scanAll(brute, rays);
  int hits = 0;
  for (const BruteHit& h : expected) hits += h.face >= 0;
  EXPECT_GT(hits, int(rays.size()) / 4) << name << ": the rays should mostly hit";

  struct Road {
    const char* name;
    ThreadManager* manager;
    int multithreaded;
  } roads[] = {{"single-threaded", nullptr, 1}, {"threaded", &manager, 1}, {"multithreaded off", &manager, 0}};
  for (const Road& road : roads) {
    if (road.manager && !road.multithreaded && mesh.numFaces() > 100000) continue;  // the bunny suffices
    MeshTreeFixture f(mesh);
    f.tree.multithreaded = road.multithreaded;
    f.tree.build(nullptr, road.manager, 0, 1);
    const std::string what = std::string(name) + ", " + road.name;
    int tolerated = expectSameHits(brute, rays, traceAll(f.tree, rays), expected, what);
    EXPECT_LE(tolerated, int(rays.size()) / 1000) << what;
  }
}

TEST(SDTree, NearestHitsEqualBruteForceOnTheBunny) {
  TESK_REQUIRE_TEST_DATA();
  expectNearestHitsEqualBruteForce("bunny", bunny());
}

TEST(SDTree, NearestHitsEqualBruteForceOnARandomSoup) {
  expectNearestHitsEqualBruteForce("soup", randomSoup(soupTriangles, 7));
}

// A threaded build makes the same splits as a single-threaded one: the same
// leaves with the same face sets and the same statistics. The second build on
// the same tree is single-threaded while the workers of the first still exist.
TEST(SDTree, ThreadedBuildEqualsSingleThreaded) {
  TESK_REQUIRE_TEST_DATA();
  ThreadManager manager(8);
  MeshTreeFixture f(bunny());
  RecordingProgress threadedLog, singleLog;
  f.tree.build(&threadedLog, &manager, 0, 0);
  std::vector<std::vector<int>> threadedLeaves;
  collectLeaves(f.tree.root, threadedLeaves);
  const Stats threaded = statsOf(f.tree);

  f.tree.build(&singleLog, nullptr, 0, 1);
  std::vector<std::vector<int>> singleLeaves;
  collectLeaves(f.tree.root, singleLeaves);
  EXPECT_EQ(statsOf(f.tree), threaded);
  EXPECT_EQ(singleLeaves, threadedLeaves);
  EXPECT_EQ(threadedLog.messages(ProgressCallback::levelStatistics),
            singleLog.messages(ProgressCallback::levelStatistics));
  EXPECT_GT(threaded.leafCount, 1000);
  EXPECT_GT(threaded.leafFaces, bunny().numFaces());  // straddling faces are in several leaves
}

// A message up to and with its first colon; one without a colon whole.
std::string upToColon(const std::string& text) {
  size_t colon = text.find(':');
  return colon == std::string::npos ? text : text.substr(0, colon + 1);
}

// The messages of a build, in order, ending with the statistics block.
TEST(SDTree, BuildReportsInOrder) {
  TESK_REQUIRE_TEST_DATA();
  ThreadManager manager(4);
  MeshTreeFixture f(bunny());
  RecordingProgress log;
  f.tree.build(&log, &manager, 0, 1);
  std::vector<std::string> lines;
  for (const auto& e : log.entries()) {
    if (e.entry == RecordingProgress::entryBeginBlock) lines.push_back("<block>");
    else if (e.entry == RecordingProgress::entryEndBlock) lines.push_back("</block>");
    else if (e.entry == RecordingProgress::entryLine)
      lines.push_back(std::to_string(e.level) + " " + upToColon(e.text));
  }
  const int n = bunny().numFaces();
  const std::vector<std::string> expected = {
      "30000 Creating and initializing " + std::to_string(numProcessors) + " thread(s).\n",
      "30000 Allocating memory for build data of " + std::to_string(n) + " faces (" + std::to_string(n * 32) +
          " bytes, " + [&] { char b[32]; snprintf(b, sizeof b, "%.1f", n * 32 / 1048576.0); return std::string(b); }() +
          " MB).\n",
      "30000 Initializing face build data.\n",
      "30000 Creating 'done' event.\n",
      "30000 Starting first thread.\n",
      "30000 Waiting for thread completion.\n",
      "30000 Releasing thread resources.\n",
      "20000 SDTree statistics:",
      "<block>",
      "20000 Total number of faces stored:",
      "20000 Max tree depth:",
      "20000 Average tree depth:",
      "20000 Number of tree nodes:",
      "20000 Number of tree faces:",
      "20000 Number of tree leafs:",
      "20000 Average faces/leaf:",
      "</block>"};
  EXPECT_EQ(lines, expected);
  const auto stats = log.messages(ProgressCallback::levelStatistics);
  ASSERT_EQ(stats.size(), 8u);
  EXPECT_EQ(stats[1], "Total number of faces stored: " + std::to_string(n));
  EXPECT_EQ(stats[4], "Number of tree nodes: " + std::to_string(f.tree.nodes.count()));
  EXPECT_EQ(log.getProgressTotal(), f.tree.leafFaces.count());  // grows by one per extra clipped part

  // A second build reuses its workers: no "Creating and initializing" then.
  RecordingProgress again;
  MeshTreeFixture g(bunny());
  g.tree.build(&again, &manager, 0, 0);
  g.tree.build(&again, &manager, 0, 0);
  int creations = 0;
  for (const auto& m : again.messages(ProgressCallback::levelProgress)) creations += m.rfind("Creating and", 0) == 0;
  EXPECT_EQ(creations, 1);
}

// Aborts: requested before the build (stops at the first poll) and from
// another thread while it runs. Either returns at once and nothing crashes;
// an abort before the start leaves a tree that misses.
TEST(SDTree, AbortStopsTheBuild) {
  const ObjMesh soup = randomSoup(soupTriangles, 3);
  const std::vector<TestRay> rays = randomRays(meshBounds(soup.vertices), 2000, 5);
  ThreadManager manager(8);
  for (ThreadManager* m : {static_cast<ThreadManager*>(nullptr), &manager}) {
    MeshTreeFixture f(soup);
    RecordingProgress log;
    log.setAbort(1);
    f.tree.build(&log, m, 0, 1);
    EXPECT_LE(f.tree.leafFaces.count(), 0);
    for (const TestRay& r : rays) ASSERT_FALSE(trace(f.tree, r).hit);

    MeshTreeFixture g(soup);
    RecordingProgress late;
    auto began = std::chrono::steady_clock::now();
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      late.setAbort(1);
    });
    g.tree.build(&late, m, 0, 1);
    stopper.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(seconds, 5.0);
    for (int i = 0; i < 200; i++) trace(g.tree, rays[size_t(i)]);  // a partial tree is walkable
  }
}

TEST(SDTree, EmptyAndUnbuiltTreesMiss) {
  const TestRay ray{{0, 0, -1}, Vector(0, 0, 1), 0, 1e20, 0};
  MeshTree unbuilt;
  EXPECT_FALSE(trace(unbuilt, ray).hit);
  ThreadManager manager(2);
  for (ThreadManager* m : {static_cast<ThreadManager*>(nullptr), &manager}) {
    MeshTree empty;
    RecordingProgress log;
    empty.build(&log, m, 0, 1);
    EXPECT_FALSE(trace(empty, ray).hit);
    EXPECT_TRUE(log.entries().empty());
  }
  // A tree emptied by freeMem misses too: a ray down onto the centre of the
  // first face hits before.
  const ObjMesh soup = randomSoup(2000, 5);
  const Vector centre = (soup.vertices[0] + soup.vertices[1] + soup.vertices[2]) * (1.0f / 3);
  const TestRay down{{centre.x, centre.y, 2.0}, Vector(0, 0, -1), 0, 1e20, 0};
  MeshTreeFixture f(soup);
  f.tree.build(nullptr, nullptr, 0, 1);
  EXPECT_TRUE(trace(f.tree, down).hit);
  EXPECT_GT(f.tree.getMemUsage(), 0);
  f.tree.freeMem();
  EXPECT_EQ(f.tree.getMemUsage(), 0);
  EXPECT_FALSE(trace(f.tree, down).hit);
}

// Hand-made triangles for the face test and the walk's special cases.
ObjMesh meshOf(std::vector<std::vector<Vector>> triangles) {
  ObjMesh m;
  for (const auto& t : triangles)
    for (const Vector& v : t) {
      m.faces.push_back(int(m.vertices.size()));
      m.vertices.push_back(v);
    }
  return m;
}

TEST(SDTree, FaceTestAndWalkEdgeCases) {
  // Two unit triangles in the planes z = 0 and z = 1, and an identical copy of
  // the first (face 2) at the same distance.
  const ObjMesh m = meshOf({{Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)},
                            {Vector(0, 0, 1), Vector(1, 0, 1), Vector(0, 1, 1)},
                            {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}});
  MeshTreeFixture f(m);
  f.tree.build(nullptr, nullptr, 0, 1);
  ASSERT_TRUE(f.tree.root->isLeaf());  // 3 faces at split level 1 stay in one leaf
  struct Case {
    const char* what;
    TestRay ray;
    int64_t skip;
    int face;  // -1: miss
    double distance;
  } cases[] = {
      {"from below, the later of two equal faces", {{0.2, 0.2, -1}, Vector(0, 0, 1), 0, 1e20, 0}, -1, 2, 1},
      {"from above, seen from behind", {{0.2, 0.2, 3}, Vector(0, 0, -1), 0, 1e20, 0}, -1, 1, 2},
      {"in the plane of a face", {{-5, 0.1, 1.0}, Vector(1, 0, 0), 0, 1e20, 0}, -1, -1, 0},
      {"skip the starting face, hit the next", {{0.2, 0.2, 1}, Vector(0, 0, -1), 0, 1e20, 0}, 1, 2, 1},
      {"skip both equal faces", {{0.2, 0.2, 1}, Vector(0, 0, -1), 0, 1e20, 0}, 2, 0, 1},
      {"hit exactly at the ray end is rejected", {{0.2, 0.2, -1}, Vector(0, 0, 1), 0, 1.0, 0}, -1, -1, 0},
      {"range starting past the first plane", {{0.2, 0.2, -1}, Vector(0, 0, 1), 1.5, 1e20, 0}, -1, 1, 2},
      {"outside the triangle", {{0.7, 0.7, -1}, Vector(0, 0, 1), 0, 1e20, 0}, -1, -1, 0},
      {"unnormalised direction", {{0.2, 0.2, -1}, Vector(0, 0, 4), 0, 1e20, 0}, -1, 2, 0.25},
  };
  for (const Case& c : cases) {
    TreeResult r = trace(f.tree, c.ray, c.skip);
    EXPECT_EQ(r.hit ? r.face : -1, c.face) << c.what;
    if (c.face >= 0) {
      EXPECT_DOUBLE_EQ(r.distance, c.distance) << c.what;
    }
  }
  // The skip test compares face index + id base.
  TreeRayHit hit;
  TreeRayQuery q;
  q.setRay(0.2, 0.2, 1, Vector(0, 0, -1), 0, 1e20, &hit);
  q.idBase = 100;
  q.skipId = 101;
  ASSERT_TRUE(f.tree.intersect(q));
  EXPECT_EQ(hit.faceAs<MeshInfoFace>()->index, 2);
}

// The root box is padded by 2^(e-13) on every side; one face is a leaf.
TEST(SDTree, RootBoundsArePadded) {
  const ObjMesh m = meshOf({{Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 1)}});
  MeshTreeFixture f(m);
  f.tree.build(nullptr, nullptr, 0, 1);
  EXPECT_EQ(f.tree.bounds.pmin.x, -std::ldexp(1.0f, -13));
  EXPECT_EQ(f.tree.bounds.pmax.x, 1 + std::ldexp(1.0f, -12));
  EXPECT_TRUE(f.tree.root->isLeaf());
  EXPECT_EQ(f.tree.root->count, 1);
  TreeResult r = trace(f.tree, TestRay{{0.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, 0});
  EXPECT_TRUE(r.hit);
  EXPECT_DOUBLE_EQ(r.distance, 1.25);
}

// The uv walk: stored triangles with their double normal, and the corner
// weights of the hit.
TEST(SDTree, TexFaceWalkGivesCornerWeights) {
  UVTreeType tree;
  const Vector a(0, 0, 0), b(2, 0, 0), c(0, 2, 0), d(2, 2, 0);
  tree.faces.newElement()->set(7, a, b, c);
  tree.faces.newElement()->set(8, b, d, c);
  tree.build(nullptr, nullptr, 0, 1);
  struct Case {
    double x, y;
    int face;
    float w0, w1, w2;
  } cases[] = {{0.5, 0.5, 7, 0.5f, 0.25f, 0.25f}, {1.5, 1.0, 8, 0.5f, 0.25f, 0.25f}, {0.0, 0.0, 7, 1, 0, 0}};
  for (const Case& k : cases) {
    TreeRayHit hit;
    TreeRayQuery q;
    q.setRay(k.x, k.y, 1, Vector(0, 0, -1), 0, 1e20, &hit);
    ASSERT_TRUE(tree.intersect(q)) << k.x << "," << k.y;
    EXPECT_EQ(hit.faceAs<TexFace>()->index, k.face);
    EXPECT_FLOAT_EQ(hit.w0, k.w0);
    EXPECT_FLOAT_EQ(hit.w1, k.w1);
    EXPECT_FLOAT_EQ(hit.w2, k.w2);
    EXPECT_DOUBLE_EQ(hit.distance, 1.0);
  }
}

// The walk tests only the faces its float prefilter lets through; the walk
// over every face (the tree without its leaf blocks and its walk-ordered
// copy of the nodes) must give the very same
// answer: face, distance, weights and the final interval, bit for bit. The
// rays are aimed at vertices and edges, run in the faces' planes, and meet
// degenerate faces, on meshes far from the origin and at tiny scale.
// Compares the walk with and without the leaf blocks; returns the hits seen.
template <class Tree>
int expectPrefilterChangesNothing(Tree& tree, const std::vector<TestRay>& rays, const std::string& what) {
  EXPECT_NE(tree.leafBlocks, nullptr) << what;
  std::vector<WalkAnswer> filtered(rays.size()), plain(rays.size());
  for (size_t i = 0; i < rays.size(); i++) filtered[i] = walk(tree, rays[i]);
  SDLeafBlock* blocks = tree.leafBlocks;
  SDTreeNode* walkNodes = tree.walkNodes;
  tree.leafBlocks = nullptr;
  tree.walkNodes = nullptr;  // and the nodes as built, from root
  for (size_t i = 0; i < rays.size(); i++) plain[i] = walk(tree, rays[i]);
  tree.leafBlocks = blocks;
  tree.walkNodes = walkNodes;
  int hits = 0, failures = 0;
  for (size_t i = 0; i < rays.size() && failures < 10; i++) {
    hits += plain[i].found;
    if (!(filtered[i] == plain[i])) {
      failures++;
      ADD_FAILURE() << what << ": ray " << i << " found " << filtered[i].found << " at " << filtered[i].distance
                    << ", the walk over every face " << plain[i].found << " at " << plain[i].distance;
    }
  }
  return hits;
}

void expectPrefilterChangesNoAnswerOn(const char* what, const ObjMesh& mesh) {
  MeshTreeFixture f(mesh);
  f.tree.build(nullptr, nullptr, 0, 1);
  std::vector<TestRay> rays = randomRays(meshBounds(mesh.vertices), raysPerScan, 3);
  if (mesh.numFaces() < 20000) {
    const std::vector<TestRay> aimed = raysAtVerticesAndEdges(mesh.vertices, mesh.faces, 0, 5);
    rays.insert(rays.end(), aimed.begin(), aimed.end());
  }
  EXPECT_GT(expectPrefilterChangesNothing(f.tree, rays, what), 0) << what;
}

TEST(SDTree, PrefilterChangesNoAnswer) {
  struct Case {
    const char* what;
    ObjMesh mesh;
  } cases[] = {
      {"grid", gridMesh(30, Vector(0, 0, 0), 1.0f)},
      {"grid 1e6 from the origin", gridMesh(30, Vector(1e6f, -1e6f, 5e5f), 1.0f)},
      // Below the tree's smallest node size: one leaf of all the faces.
      {"grid of 1e-20", gridMesh(12, Vector(0, 0, 0), 1e-20f)},
      {"grid of 1e15", gridMesh(30, Vector(0, 0, 0), 1e15f)},
  };
  for (Case& c : cases) expectPrefilterChangesNoAnswerOn(c.what, c.mesh);
  // The uv tree's stored triangles.
  const ObjMesh grid = gridMesh(30, Vector(0.5f, 0.5f, 0), 1.0f / 30);
  UVTreeType uv;
  for (int i = 0; i < grid.numFaces(); i++) {
    const int* v = &grid.faces[size_t(3 * i)];
    uv.faces.newElement()->set(i, grid.vertices[size_t(v[0])], grid.vertices[size_t(v[1])],
                               grid.vertices[size_t(v[2])]);
  }
  uv.build(nullptr, nullptr, 0, 1);
  EXPECT_GT(expectPrefilterChangesNothing(uv, raysAtVerticesAndEdges(grid.vertices, grid.faces, 0, 9), "uv grid"), 0);
}

TEST(SDTree, PrefilterChangesNoAnswerOnTheBunny) {
  TESK_REQUIRE_TEST_DATA();
  expectPrefilterChangesNoAnswerOn("bunny", bunny());
}

// The leaf blocks and the walk's copy of the nodes are part of the tree's
// memory.
TEST(SDTree, MemoryCountsTheLeafBlocks) {
  TESK_REQUIRE_TEST_DATA();
  MeshTreeFixture f(bunny());
  f.tree.build(nullptr, nullptr, 0, 1);
  ASSERT_GT(f.tree.leafBlockCount, 0);
  const int64_t lists = f.tree.faces.bytesHeld() + f.tree.nodes.bytesHeld() + f.tree.leafFaces.bytesHeld();
  ASSERT_EQ(f.tree.walkNodeCount, f.tree.nodes.count());  // every node once more, in walk order
  EXPECT_EQ(f.tree.getMemUsage(), lists + f.tree.leafBlockCount * int64_t(sizeof(SDLeafBlock)) +
                                      f.tree.walkNodeCount * int64_t(sizeof(SDTreeNode)));
  EXPECT_GE(f.tree.leafBlockCount * TrianglePrefilter::width, f.tree.leafFaces.count());
}

// A mesh tree without its mesh says so and stays empty.
TEST(SDTree, MissingMeshIsReported) {
  MeshTree tree;
  tree.faces.newElement()->index = 0;
  RecordingProgress log;
  tree.build(&log, nullptr, 0, 1);
  auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, ProgressCallback::lineError);
  EXPECT_FALSE(trace(tree, TestRay{{0, 0, -1}, Vector(0, 0, 1), 0, 1e20, 0}).hit);
}

}  // namespace
