// The motion-blur triangle tree: a moving bunny against a brute-force scan at
// random ray times, the build's workers and statistics, the face test's
// rules, triangles that do not move, and its place in the default ray server.
#include "platform/core/RecordingProgress.h"
#include "platform/core/ThreadManager.h"
#include "raycast/rayserver/MBTriangleTree.h"
#include "raycast/rayserver/tests/RayTestSupport.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace TeskRaycast {
namespace {

// The soup moved by `velocity` between time0 and time1.
void addMoving(MBTriangleTree& tree, const TriangleSoup& soup, const Vector& velocity, float time0, float time1) {
  for (int i = 0; i < soup.count(); i++) {
    SimpleMovingTriangle* tri = tree.newTriangle();
    tri->id = i + 1;
    for (int k = 0; k < 9; k++) {
      tri->p[k] = soup.vertices[9 * size_t(i) + size_t(k)];
      tri->q[k] = tri->p[k] + velocity[k % 3] * (time1 - time0);
    }
    tri->time0 = time0;
    tri->time1 = time1;
  }
}

// Each triangle of the soup gets the interval [time0, time1], or with
// staggered set, an interval of 0.4 of its own starting anywhere in [0, 0.6]
// (which makes time splits pay).
void fillMoving(MBTriangleTree& tree, MovingBruteForce& brute, const TriangleSoup& soup, const Vector& velocity, float time0,
                float time1, bool staggered) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> start(0.0f, 0.6f);
  for (int i = 0; i < soup.count(); i++) {
    SimpleMovingTriangle* tri = tree.newTriangle();
    tri->id = i + 1;
    tri->time0 = staggered ? start(rng) : time0;
    tri->time1 = staggered ? tri->time0 + 0.4f : time1;
    for (int k = 0; k < 9; k++) {
      tri->p[k] = soup.vertices[9 * size_t(i) + size_t(k)] + velocity[k % 3] * tri->time0;
      tri->q[k] = soup.vertices[9 * size_t(i) + size_t(k)] + velocity[k % 3] * tri->time1;
    }
    brute.add(*tri);
  }
}

TEST(MBTriangleTree, MovingBunnyMatchesBruteForceAtRandomTimes) {
  TESK_REQUIRE_TEST_DATA();
  const TriangleSoup bunny = loadMesh("stanford-bunny.obj");
  ASSERT_GT(bunny.count(), 1000);
  const StaticBox box = bunny.box();
  const Vector velocity = box.size() * 0.6f;
  const float time0 = 0.25f, time1 = 0.75f;
  for (bool staggered : {false, true}) {
    SCOPED_TRACE(staggered ? "staggered intervals" : "one interval");
    MBTriangleTree tree;
    MovingBruteForce brute;
    fillMoving(tree, brute, bunny, velocity, time0, time1, staggered);
    ThreadManager threads(4);
    RecordingProgress progress;
    tree.build(&progress, &threads);

    std::mt19937 rng(42);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int bad = 0, hits = 0, outsideHits = 0;
    const int n = slowBuild ? 100 : 3000;
    for (int i = 0; i < n; i++) {
      const float t = unit(rng);
      // Aimed at where the bunny is at that time.
      RayRecord ray = rayInto(rng, StaticBox(box.pmin + velocity * t, box.pmax + velocity * t), t);
      const double expected = brute.nearest(ray);
      const int r = tree.intersect(ray);
      const double got = r ? ray.hit.distance : -1;
      if (r) hits++;
      if ((t < time0 || t > time1) && r) outsideHits++;
      if (!(got == expected || (got > 0 && expected > 0 && std::fabs(got - expected) <= 1e-9 * got))) bad++;
    }
    EXPECT_EQ(bad, 0);
    if (!staggered) {
      EXPECT_EQ(outsideHits, 0);
    }
    EXPECT_GT(hits, n / 20);
    EXPECT_GT(tree.getMaxDepth(), 10);

    const auto stats = progress.messages(ProgressCallback::levelStatistics);
    ASSERT_EQ(stats.size(), 4u);
    EXPECT_EQ(stats[0], "MBTree statistics:\n");
    EXPECT_EQ(stats[1].rfind("Number of node faces: ", 0), 0u);
    EXPECT_EQ(stats[2].rfind("Number of tree nodes: ", 0), 0u);
    EXPECT_EQ(stats[3], "Max tree depth: " + std::to_string(tree.getMaxDepth()) + "\n");
    bool block = false;
    for (const auto& e : progress.entries()) block = block || e.entry == RecordingProgress::entryBeginBlock;
    EXPECT_TRUE(block);
    const auto lines = progress.messages(ProgressCallback::levelProgress);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Waiting for thread completion.\n"), lines.end());
  }
}

// Nodes of more than 1500 records may go to another worker; 1500 never do.
TEST(MBTriangleTree, WorkersTakeOnlyNodesAboveTheRecordCount) {
  if (numProcessors < 2) GTEST_SKIP() << "one processor: nobody to hand work to";
  ThreadManager threads(4);
  struct Row {
    int triangles;
    bool handedOff;
  };
  for (Row row : {Row{MBTriangleTree::handOffRecords, false}, Row{MBTriangleTree::handOffRecords + 1, true}, Row{20000, true}}) {
    MBTriangleTree tree;
    addMoving(tree, randomSoup(row.triangles, 9), Vector(0.01f, 0, 0), 0.0f, 1.0f);
    tree.build(nullptr, &threads);
    EXPECT_EQ(tree.getHandOffs() > 0, row.handedOff) << row.triangles << " triangles";
    EXPECT_EQ(tree.getWorkerCount(), numProcessors);
  }
  // Single-threaded builds keep everything on one worker.
  MBTriangleTree tree;
  tree.multithreaded = 0;
  addMoving(tree, randomSoup(5000, 9), Vector(0.01f, 0, 0), 0.0f, 1.0f);
  tree.build(nullptr, &threads);
  EXPECT_EQ(tree.getHandOffs(), 0);
  EXPECT_EQ(tree.getWorkerCount(), 1);
}

// One triangle facing -z at z = 2 (time0) moving to z = 4 (time1).
struct OneTriangle {
  MBTriangleTree tree;
  explicit OneTriangle(float time0 = 0.0f, float time1 = 1.0f, bool flatAtEnd = false) {
    SimpleMovingTriangle* t = tree.newTriangle();
    t->id = 7;
    const float p[9] = {-1, -1, 2, 1, -1, 2, 0, 1, 2};
    for (int k = 0; k < 9; k++) {
      t->p[k] = p[k];
      t->q[k] = p[k] + (k % 3 == 2 ? 2.0f : 0.0f);
    }
    if (flatAtEnd) t->q[6] = t->q[3], t->q[7] = t->q[4];
    t->time0 = time0;
    t->time1 = time1;
    tree.build(nullptr, nullptr);
  }
  // Distance along +z from the origin at time t, or -1.
  double trace(float t, int64_t skip = 0, int culling = 0, float dz = 1.0f) {
    double o[3] = {0, 0, dz > 0 ? 0.0 : 10.0};
    RayRecord ray;
    ray.setRay(o, Vector(0, 0, dz), 1e-6, 1e18);
    ray.time = t;
    ray.skipTag = skip;
    ray.faceCulling = uint8_t(culling);
    return tree.intersect(ray) ? ray.hit.distance : -1;
  }
};

TEST(MBTriangleTree, FaceTestRules) {
  {
    OneTriangle one;
    EXPECT_NEAR(one.trace(0.0f), 2.0, 1e-9);
    EXPECT_NEAR(one.trace(0.5f), 3.0, 1e-9);
    EXPECT_NEAR(one.trace(1.0f), 4.0, 1e-9);
    EXPECT_EQ(one.trace(0.5f, 7), -1);                // skip tag
    // Seen from the origin, det = N . d > 0: the back.
    EXPECT_EQ(one.trace(0.5f, 0, 1), -1);            // front only
    EXPECT_NEAR(one.trace(0.5f, 0, 2), 3.0, 1e-9);   // back only
    EXPECT_NEAR(one.trace(0.5f, 0, 1, -1.0f), 7.0, 1e-9);
  }
  {
    OneTriangle late(0.4f, 0.6f);
    EXPECT_EQ(late.trace(0.3f), -1);
    EXPECT_EQ(late.trace(0.7f), -1);
    EXPECT_NEAR(late.trace(0.5f), 3.0, 1e-9);
  }
  {
    OneTriangle flat(0.0f, 1.0f, true);  // no area at time1: left out
    EXPECT_EQ(flat.trace(0.0f), -1);
  }
  MBTriangleTree empty;
  empty.build(nullptr, nullptr);
  OneTriangle reference;
  double o[3] = {0, 0, 0};
  RayRecord ray;
  ray.setRay(o, Vector(0, 0, 1), 1e-6, 1e18);
  EXPECT_EQ(empty.intersect(ray), 0);
  EXPECT_TRUE(empty.getSceneBox().isEmpty());
}

// An abort ends every node build at its next check; the wait still ends.
TEST(MBTriangleTree, AnAbortedBuildLeavesATreeThatMisses) {
  ThreadManager threads(4);
  for (bool early : {true, false}) {
    MBTriangleTree tree;
    addMoving(tree, randomSoup(20000, 5), Vector(0.01f, 0, 0), 0.0f, 1.0f);
    RecordingProgress progress;
    if (early) progress.setAbort(1);
    std::thread stopper([&] {
      if (!early) progress.setAbort(1);
    });
    tree.build(&progress, &threads);
    stopper.join();
    std::mt19937 rng(1);
    for (int i = 0; i < 50; i++) {
      RayRecord ray = rayInto(rng, StaticBox(Vector(0, 0, 0), Vector(1, 1, 1)), 0.5f);
      tree.intersect(ray);  // whatever was built answers; nothing hangs or crashes
    }
    if (early) {
      EXPECT_EQ(tree.getMaxDepth(), 0);
    }
  }
}

// Shutter intervals of no length (scene data can give them) hold still.
TEST(MBTriangleTree, TrianglesWithoutAnIntervalHoldStill) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float time0, time1;
  };
  for (Row row : {Row{0.5f, 0.5f}, Row{0.8f, 0.2f}, Row{nan, 1.0f}, Row{0.0f, nan}}) {
    OneTriangle one(row.time0, row.time1);
    for (float t : {0.0f, 0.5f, 1.0f}) EXPECT_NEAR(one.trace(t), 2.0, 1e-9) << row.time0 << " " << row.time1;
    // The normal is that of the time0 position, whatever the ray's time.
    SimpleMovingTriangle tri;
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};  // edge form
    std::copy(p, p + 9, tri.p);
    std::copy(p, p + 9, tri.q);
    tri.time0 = row.time0;
    tri.time1 = row.time1;
    RayRecord r;
    r.time = 0.3f;
    EXPECT_EQ(tri.getGNormal(r), Vector(0, 0, 1));
  }
}

// Building again (the ray servers allow a second build) must leave the
// triangles where they were, though build rewrites the records into the
// walk's edge form.
TEST(MBTriangleTree, ASecondBuildLeavesTheTrianglesWhereTheyWere) {
  OneTriangle one;
  one.tree.build(nullptr, nullptr);
  EXPECT_NEAR(one.trace(0.0f), 2.0, 1e-9);
  EXPECT_NEAR(one.trace(0.5f), 3.0, 1e-9);
}

TEST(DefaultRayServerMotionBlur, MovingTrianglesJoinTheHitSequence) {
  DefaultRayServer server;
  const float still[9] = {-1, -1, 1, 1, -1, 1, 0, 1, 1};
  const float moving0[9] = {-1, -1, 2, 1, -1, 2, 0, 1, 2};
  const float moving1[9] = {-1, -1, 4, 1, -1, 4, 0, 1, 4};
  server.addStaticTriangle(nullptr, 1, still);
  EXPECT_EQ(server.addMovingTriangle(nullptr, 2, moving0, moving1, 0.0f, 1.0f), 1);
  RecordingProgress progress;
  server.build(2, nullptr, &progress, nullptr);
  StaticBox box;
  server.getBBox(&box);
  EXPECT_LE(box.pmax.z, 4.01f);
  EXPECT_GE(box.pmax.z, 4.0f);

  double o[3] = {0, 0, 0};
  RayRecord ray;
  ray.setRay(o, Vector(0, 0, 1), 1e-6, 1e18);
  ray.time = 0.5f;
  RecordingCallback cb;
  cb.rejections = 5;
  EXPECT_EQ(server.intersect(ray, 0, &cb, 0.0), 2);
  ASSERT_EQ(cb.calls.size(), 3u);
  EXPECT_NEAR(cb.calls[0].distance, 1.0, 1e-9);
  EXPECT_NEAR(cb.calls[1].distance, 3.0, 1e-9);
  EXPECT_EQ(cb.calls[1].tag, 2);
  EXPECT_EQ(cb.calls[2].result, 0);

  server.freeMem();
  EXPECT_EQ(server.getPrimitiveCount(2), 1);
  EXPECT_EQ(server.getPrimitiveCount(0), 2);
  server.clear();
}

}  // namespace
}  // namespace TeskRaycast
