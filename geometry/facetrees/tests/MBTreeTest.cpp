// The motion-blur face tree on moving meshes (the bunny and a random soup
// with a second motion sample), checked ray by ray at random times against a
// brute-force scan of the triangles at each ray's time; builds with one and
// with all workers, messages, aborts, and the edge cases of the moving test.
#include "geometry/facetrees/MBTree.h"
#include "geometry/facetrees/tests/FaceTreeTestSupport.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/ThreadManager.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace TUtils;
using namespace facetreetest;

namespace {

typedef MBTree<MeshInfoFace_mb, 1000, 1000> MovingTree;

struct MovingTreeFixture {
  MovingTriangleMeshView view;
  MovingTree tree;
  MovingTreeFixture(const ObjMesh& m, const std::vector<Vector>& moved) {
    view.vertices0 = m.vertices.data();
    view.vertices1 = moved.data();
    view.faces = m.faces.data();
    tree.mesh = &view;
    for (int i = 0; i < m.numFaces(); i++) tree.faces.newElement()->index = i;
  }
};

TreeResult trace(const MovingTree& tree, const TestRay& r, int64_t skip = -1) { return traceTree<MeshInfoFace_mb>(tree, r, skip); }

std::vector<TreeResult> traceAll(const MovingTree& tree, const std::vector<TestRay>& rays) {
  return traceTreeAll<MeshInfoFace_mb>(tree, rays);
}

void collectLeaves(const MBTreeNode* node, std::vector<std::vector<int>>& leaves) {
  if (!node) {
    leaves.push_back({-1});
    return;
  }
  if (node->isLeaf()) {
    std::vector<int> ids;
    for (int i = 0; i < node->count; i++) ids.push_back(static_cast<MeshInfoFace_mb* const*>(node->faces)[i]->index);
    std::sort(ids.begin(), ids.end());
    leaves.push_back(ids);
    return;
  }
  collectLeaves(node->first, leaves);
  collectLeaves(node->second, leaves);
}

// Every build road gives the nearest face and distance of a brute-force scan
// at random times within the shutter interval, and no hit outside it.
void expectNearestHitsEqualBruteForceAtRandomTimes(const char* name, const ObjMesh& mesh) {
  ThreadManager manager(8);
  const std::vector<Vector> moved = movedVertices(mesh, 23);
  StaticBox box = meshBounds(mesh.vertices);
  box.addBox(meshBounds(moved));
  const std::vector<TestRay> rays = randomRays(box, raysPerScan, 29);
  BruteForce brute(mesh.vertices, &moved, mesh.faces);
  std::vector<BruteHit> expected(rays.size());
  parallelFor(int(rays.size()), [&](int i) { expected[size_t(i)] = brute.nearest(rays[size_t(i)]); });
  int hits = 0;
  for (const BruteHit& h : expected) hits += h.face >= 0;
  EXPECT_GT(hits, int(rays.size()) / 4) << name;

  struct Road {
    const char* name;
    ThreadManager* manager;
    int multithreaded;
  } roads[] = {{"all workers", &manager, 1}, {"one worker", &manager, 0}, {"no thread manager", nullptr, 1}};
  for (const Road& road : roads) {
    // The soup takes the threaded road only: single-threaded builds of it are
    // slow under the sanitizers, and the roads are compared on the bunny.
    if (mesh.numFaces() > 100000 && !(road.manager && road.multithreaded)) continue;
    MovingTreeFixture f(mesh, moved);
    f.tree.multithreaded = road.multithreaded;
    f.tree.build(nullptr, road.manager, 0, 1);
    const std::string what = std::string(name) + ", " + road.name;
    int tolerated = expectSameHits(brute, rays, traceAll(f.tree, rays), expected, what);
    EXPECT_LE(tolerated, int(rays.size()) / 1000) << what;

    // Outside the shutter interval nothing is hit.
    for (float t : {-0.25f, 1.25f}) {
      int stray = 0;
      for (size_t i = 0; i < rays.size(); i += 10) {
        TestRay r = rays[i];
        r.time = t;
        stray += trace(f.tree, r).hit;
      }
      EXPECT_EQ(stray, 0) << what << ", time " << t;
    }
  }
}

TEST(MBTree, NearestHitsEqualBruteForceAtRandomTimesOnTheBunny) {
  TESK_REQUIRE_TEST_DATA();
  expectNearestHitsEqualBruteForceAtRandomTimes("bunny", bunny());
}

TEST(MBTree, NearestHitsEqualBruteForceAtRandomTimesOnARandomSoup) {
  expectNearestHitsEqualBruteForceAtRandomTimes("soup", randomSoup(soupTriangles, 17));
}

// One worker and all workers make the same tree; the first build with one
// worker and the next with all of them reuse the tree's worker array, which
// must then grow.
TEST(MBTree, OneAndAllWorkersGiveTheSameTree) {
  TESK_REQUIRE_TEST_DATA();
  const ObjMesh& m = bunny();
  const std::vector<Vector> moved = movedVertices(m, 5);
  ThreadManager manager(8);
  MovingTreeFixture f(m, moved);
  std::vector<std::vector<std::string>> statistics;
  std::vector<std::vector<std::vector<int>>> leaves;
  for (int multithreaded : {0, 1}) {
    f.tree.multithreaded = multithreaded;
    RecordingProgress log;
    f.tree.build(&log, &manager, 0, 0);
    EXPECT_EQ(f.tree.getWorkerCount(), multithreaded ? numProcessors : 1);
    statistics.push_back(log.messages(ProgressCallback::levelStatistics));
    leaves.emplace_back();
    collectLeaves(f.tree.root, leaves.back());
  }
  EXPECT_EQ(statistics[1], statistics[0]);
  EXPECT_EQ(leaves[1], leaves[0]);
  EXPECT_GT(leaves[0].size(), 1000u);
}

TEST(MBTree, BuildReportsInOrder) {
  TESK_REQUIRE_TEST_DATA();
  const ObjMesh& m = bunny();
  const std::vector<Vector> moved = movedVertices(m, 5);
  ThreadManager manager(4);
  MovingTreeFixture f(m, moved);
  RecordingProgress log;
  f.tree.build(&log, &manager, 0, 1);
  std::vector<std::string> lines;
  for (const auto& e : log.entries()) {
    switch (e.entry) {
      case RecordingProgress::entryBeginBlock: lines.push_back("<block>"); break;
      case RecordingProgress::entryEndBlock: lines.push_back("</block>"); break;
      case RecordingProgress::entryBeginWait: lines.push_back("<wait>"); break;
      case RecordingProgress::entryEndWait: lines.push_back("</wait>"); break;
      case RecordingProgress::entryLine: {
        size_t colon = e.text.find(':');
        lines.push_back(std::to_string(e.level) + " " + (colon == std::string::npos ? e.text : e.text.substr(0, colon + 1)));
        break;
      }
      default: lines.push_back("?");
    }
  }
  const int n = m.numFaces();
  char mb[32];
  snprintf(mb, sizeof mb, "%.1f", n * 56 / 1048576.0);
  const std::vector<std::string> expected = {
      "30000 Creating and initializing " + std::to_string(numProcessors) + " thread(s).\n",
      "30000 Allocating memory for build data of " + std::to_string(n) + " faces (" + std::to_string(n * 56) +
          " bytes, " + mb + " MB).\n",
      "30000 Initializing face build data.\n",
      "30000 Creating 'done' event.\n",
      "<wait>",
      "30000 Starting first thread.\n",
      "30000 Waiting for thread completion.\n",
      "</wait>",
      "30000 Releasing thread resources.\n",
      "20000 MBTree statistics:",
      "<block>",
      "20000 Number of node faces:",
      "20000 Number of tree nodes:",
      "20000 Max tree depth:",
      "</block>"};
  EXPECT_EQ(lines, expected);
  const auto stats = log.messages(ProgressCallback::levelStatistics);
  ASSERT_EQ(stats.size(), 4u);
  EXPECT_EQ(stats[1], "Number of node faces: " + std::to_string(f.tree.leafFaces.count()) + "\n");
  EXPECT_EQ(stats[3], "Max tree depth: " + std::to_string(int(f.tree.maxDepth)) + "\n");
}

TEST(MBTree, AbortStopsTheBuild) {
  const ObjMesh soup = randomSoup(soupTriangles, 31);
  const std::vector<Vector> moved = movedVertices(soup, 37);
  const std::vector<TestRay> rays = randomRays(meshBounds(soup.vertices), 2000, 41);
  ThreadManager manager(8);
  {
    MovingTreeFixture f(soup, moved);
    RecordingProgress log;
    log.setAbort(1);
    f.tree.build(&log, &manager, 0, 1);
    EXPECT_EQ(f.tree.root, nullptr);
    for (const TestRay& r : rays) ASSERT_FALSE(trace(f.tree, r).hit);
  }
  {
    // The waiting thread's poll turns an abort request into the abort flag.
    MovingTreeFixture f(soup, moved);
    RecordingProgress log;
    log.abortOnPoll(1);
    auto began = std::chrono::steady_clock::now();
    f.tree.build(&log, &manager, 0, 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(seconds, 5.0);
    if (log.pollCount() > 0) {
      EXPECT_TRUE(log.getAbort());
    }
    for (int i = 0; i < 200; i++) trace(f.tree, rays[size_t(i)]);
  }
}

TEST(MBTree, EmptyTreeMisses) {
  std::vector<Vector> none;
  MovingTree tree;
  const TestRay ray{{0, 0, -1}, Vector(0, 0, 1), 0, 1e20, 0.5f};
  EXPECT_FALSE(trace(tree, ray).hit);
  ThreadManager manager(2);
  RecordingProgress log;
  tree.build(&log, &manager, 0, 1);
  EXPECT_FALSE(trace(tree, ray).hit);
  EXPECT_TRUE(log.entries().empty());
}

// One triangle moving by +1 in x between the samples, and the moving test's
// edge cases.
TEST(MBTree, MovingFaceTestEdgeCases) {
  ObjMesh m;
  m.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
  m.faces = {0, 1, 2};
  std::vector<Vector> moved = {Vector(1, 0, 0), Vector(2, 0, 0), Vector(1, 1, 0)};
  ThreadManager manager(2);
  MovingTreeFixture f(m, moved);
  f.tree.build(nullptr, &manager, 0, 1);
  struct Case {
    const char* what;
    TestRay ray;
    bool hit;
  } cases[] = {
      {"time 0 sees the first sample", {{0.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, 0}, true},
      {"time 1 no longer there", {{0.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, 1}, false},
      {"time 1 sees the second sample", {{1.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, 1}, true},
      {"time 0 not yet there", {{1.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, 0}, false},
      {"half way", {{0.75, 0.25, 1}, Vector(0, 0, -1), 0, 1e20, 0.5f}, true},
      {"hit exactly at the ray end is accepted", {{0.25, 0.25, -1}, Vector(0, 0, 1), 0, 1.0, 0}, true},
      {"before the shutter", {{0.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, -0.01f}, false},
      {"after the shutter", {{1.25, 0.25, -1}, Vector(0, 0, 1), 0, 1e20, 1.01f}, false},
  };
  for (const Case& c : cases) {
    TreeResult r = trace(f.tree, c.ray);
    EXPECT_EQ(r.hit, c.hit) << c.what;
    if (c.hit) {
      EXPECT_DOUBLE_EQ(r.distance, 1.0) << c.what;
    }
  }
  // The skip identity is the face record's address XOR (id base << 16).
  TreeRayHit hit;
  TreeRayQuery q;
  q.setRay(0.25, 0.25, -1, Vector(0, 0, 1), 0, 1e20, &hit);
  q.idBase = 3;
  q.skipId = int64_t(reinterpret_cast<uintptr_t>(f.tree.faces.firstBlock()->elements) ^ (uintptr_t(3) << 16));
  EXPECT_FALSE(f.tree.intersect(q));
}

// A mesh that does not move: every face has velocity 0 and covers the whole
// shutter, so the tree matches the static scan at every time.
TEST(MBTree, StillMeshMatchesStaticScan) {
  TESK_REQUIRE_TEST_DATA();
  const ObjMesh& m = bunny();
  ThreadManager manager(8);
  MovingTreeFixture f(m, m.vertices);
  f.tree.build(nullptr, &manager, 0, 1);
  const std::vector<TestRay> rays = randomRays(meshBounds(m.vertices), 2000, 43);
  BruteForce brute(m.vertices, nullptr, m.faces);
  std::vector<BruteHit> expected(rays.size());
  parallelFor(int(rays.size()), [&](int i) { expected[size_t(i)] = brute.nearest(rays[size_t(i)]); });
  expectSameHits(brute, rays, traceAll(f.tree, rays), expected, "still bunny");
  EXPECT_EQ(f.tree.root->velocity, Vector(0, 0, 0));
}

// The walk tests only the faces its float prefilter lets through, at the
// ray's time; the walk over every face (the tree without its leaf blocks)
// must give the very same answer, bit for bit: face, distance, weights and
// the final interval. Rays at random times (and outside [0, 1]), aimed at
// the moved vertices and edges and along the moved faces' planes.
// The walk with and without the leaf blocks, ray by ray; rays at random
// times and at the vertices and edges of small meshes at three times.
void expectMovingPrefilterChangesNoAnswerOn(const char* what, const ObjMesh& mesh) {
  const std::vector<Vector> moved = movedVertices(mesh, 4);
  MovingTreeFixture f(mesh, moved);
  f.tree.build(nullptr, nullptr, 0, 1);
  ASSERT_NE(f.tree.leafBlocks, nullptr) << what;
  StaticBox box = meshBounds(mesh.vertices);
  box.addBox(meshBounds(moved));
  std::vector<TestRay> rays = randomRays(box, raysPerScan, 8);
  if (mesh.numFaces() < 20000) {
    for (float t : {0.0f, 1.0f, 0.37f}) {
      std::vector<Vector> at(mesh.vertices.size());
      for (size_t v = 0; v < at.size(); v++) at[v] = mesh.vertices[v] + (moved[v] - mesh.vertices[v]) * t;
      const std::vector<TestRay> aimed = raysAtVerticesAndEdges(at, mesh.faces, t, 6);
      rays.insert(rays.end(), aimed.begin(), aimed.end());
    }
  }
  for (size_t i = 0; i < 50; i++) rays[i].time = i % 2 ? 1.25f : -0.25f;
  std::vector<WalkAnswer> filtered(rays.size()), plain(rays.size());
  for (size_t i = 0; i < rays.size(); i++) filtered[i] = walk(f.tree, rays[i]);
  MBLeafBlock* blocks = f.tree.leafBlocks;
  f.tree.leafBlocks = nullptr;
  for (size_t i = 0; i < rays.size(); i++) plain[i] = walk(f.tree, rays[i]);
  f.tree.leafBlocks = blocks;
  int hits = 0, failures = 0;
  for (size_t i = 0; i < rays.size() && failures < 10; i++) {
    hits += plain[i].found;
    if (!(filtered[i] == plain[i])) {
      failures++;
      ADD_FAILURE() << what << ": ray " << i << " found " << filtered[i].found << " at " << filtered[i].distance
                    << ", the walk over every face " << plain[i].found << " at " << plain[i].distance;
    }
  }
  EXPECT_GT(hits, 0) << what;
  const int64_t lists = f.tree.faces.bytesHeld() + f.tree.nodes.bytesHeld() + f.tree.leafFaces.bytesHeld();
  EXPECT_EQ(f.tree.getMemUsage(), lists + f.tree.leafBlockCount * int64_t(sizeof(MBLeafBlock))) << what;
}

TEST(MBTree, PrefilterChangesNoAnswer) {
  expectMovingPrefilterChangesNoAnswerOn("grid", gridMesh(30, Vector(0, 0, 0), 1.0f));
  expectMovingPrefilterChangesNoAnswerOn("grid 1e6 from the origin", gridMesh(30, Vector(1e6f, 2e6f, -1e6f), 1.0f));
}

TEST(MBTree, PrefilterChangesNoAnswerOnTheBunny) {
  TESK_REQUIRE_TEST_DATA();
  expectMovingPrefilterChangesNoAnswerOn("bunny", bunny());
}

}  // namespace
