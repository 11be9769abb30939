// The static triangle tree built on several threads: the same tree answers
// whatever the thread count, failures of the per-thread storage end in an
// empty tree rather than a hang, and the countdown event wakes its waiter.
#include "RayTestSupport.h"

#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/SanitizerBuild.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace TeskRaycast {
namespace {

typedef DefaultRayServer::StaticTree Tree;

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void fill(Tree& tree, const TriangleSoup& soup) {
  for (int i = 0; i < soup.count(); i++) {
    SimpleStaticTriangle* t = tree.newTriangle();
    t->id = i + 1;
    std::copy(&soup.vertices[9 * size_t(i)], &soup.vertices[9 * size_t(i)] + 9, t->p);
  }
}

// A wavy height field of 2 n^2 triangles over the unit square.
TriangleSoup heightField(int n) {
  TriangleSoup soup;
  soup.vertices.reserve(size_t(n) * n * 18);
  auto at = [&](int i, int j) {
    const float x = float(i) / float(n), y = float(j) / float(n);
    return Vector(x, y, 0.05f * std::sin(17 * x) * std::cos(23 * y));
  };
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      soup.add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      soup.add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  return soup;
}

struct Answer {
  int found;
  double distance;
  int64_t tag;
  bool operator==(const Answer& o) const { return found == o.found && distance == o.distance && tag == o.tag; }
};

std::vector<Answer> traceAll(const Tree& tree, const StaticBox& box, int rays) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<Answer> out;
  const Vector size = box.size();
  for (int i = 0; i < rays; i++) {
    const Vector o = box.pmin + Vector(u(rng) * size.x, u(rng) * size.y, u(rng) * size.z);
    Vector d(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f);
    if (d.length() < 1e-3f) d = Vector(0, 0, 1);
    RayRecord ray;
    const double origin[3] = {o.x, o.y, o.z};
    ray.setRay(origin, normalize(d), 0.0, 1e30);
    const int found = tree.intersect(ray);
    out.push_back(Answer{found, found ? ray.hit.distance : 0.0, found ? ray.hit.surfaceTag : 0});
  }
  return out;
}

// With either rule, 1, 2 and 8 build threads give the same hits; a threaded
// build's root starts at level 1.
TEST(SDTreeBunchThreads, ThreadCountsGiveTheSameHits) {
  const TriangleSoup soup = slowBuild ? randomSoup(20000, 6) : loadMesh("stanford-bunny.obj");
  const int rays = slowBuild ? 2000 : 20000;
  ThreadManager manager(8);
  for (int optLevel : {0, 1}) {
    SCOPED_TRACE(optLevel ? "surface-area rule" : "classic rule");
    std::vector<Answer> reference;
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(threads);
      Tree tree;
      tree.optLevel = optLevel;
      tree.multithreaded = threads > 1;
      fill(tree, soup);
      tree.build(nullptr, &manager, threads, 0);
      ASSERT_NE(tree.getRoot(), nullptr);
      EXPECT_EQ(tree.pendingJobs(), 0);
      std::vector<Answer> answers = traceAll(tree, soup.box(), rays);
      if (reference.empty()) {
        reference = answers;
        int hits = 0;
        for (const Answer& a : answers) hits += a.found;
        EXPECT_GT(hits, rays / 10);
      } else {
        int differ = 0;
        for (size_t i = 0; i < answers.size(); i++) differ += !(answers[i] == reference[i]);
        EXPECT_EQ(differ, 0);
      }
    }
  }
}

// The right halves of the big nodes go to workers: a million triangles built
// on 8 threads (the ThreadSanitizer run watches the hand-offs).
#if TESK_TEST_ADDRESS_SANITIZED
constexpr int fieldSide = 354;  // 250,632 triangles: the race checks run under ThreadSanitizer
#else
constexpr int fieldSide = 708;  // 1,002,528 triangles
#endif

TEST(SDTreeBunchThreads, MillionTrianglesOnEightThreads) {
  const TriangleSoup soup = heightField(fieldSide);
  ThreadManager manager(8);
  // Under the sanitizers one rule only (the surface-area rule, which also
  // moves event blocks through the workers' pools), to keep the run short.
  for (int optLevel : {1, 0}) {
    if (slowBuild && optLevel == 0) break;
    Tree tree;
    tree.optLevel = optLevel;
    fill(tree, soup);
    RecordingProgress progress;
    tree.build(&progress, &manager, 8, 0);
    ASSERT_NE(tree.getRoot(), nullptr);
    EXPECT_GE(tree.getTreeFaceCount(), soup.count());
    const std::vector<std::string> stats = progress.messages(ProgressCallback::levelStatistics);
    ASSERT_EQ(stats.size(), 9u);
    EXPECT_EQ(stats[1], "Total number of faces stored: " + std::to_string(2 * fieldSide * fieldSide));
    // Straight down onto the field: every ray hits.
    int hits = 0;
    for (int k = 0; k < 200; k++) {
      RayRecord ray;
      const double o[3] = {0.001 + 0.998 * (k % 20) / 19.0, 0.001 + 0.998 * (k / 20) / 9.0, 1.0};
      ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
      hits += tree.intersect(ray);
    }
    EXPECT_EQ(hits, 200);
  }
}

// n triangles about as large as the unit cube they are centred in: most of
// them are cut by most planes, so the right lists outgrow a thread's first
// level-list node and the build has to grow its level list.
TriangleSoup crossingSoup(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  TriangleSoup soup;
  for (int i = 0; i < n; i++) {
    const Vector c(unit(rng), unit(rng), unit(rng));
    auto corner = [&] { return c + Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f); };
    const Vector a = corner(), b = corner();
    soup.add(a, b, corner());
  }
  return soup;
}

std::atomic<int> refusedGrowths{0};

// Level-list memory that cannot be had: the build ends (no hang) with an
// empty tree, whatever the thread count, and the next build is whole. (The
// classic rule's cuts pile up enough right lists to need a growth; the
// surface-area rule shares the code.)
TEST(SDTreeBunchThreads, NoLevelListMemoryGivesAnEmptyTree) {
  const TriangleSoup soup = crossingSoup(1500, 9);
  ThreadManager manager(4);
  struct FailCase {
    const char* name;
    int threads;
    ThreadManager* manager;
  } cases[] = {{"single-threaded", 1, nullptr}, {"multithreaded flag, no manager", 4, nullptr}, {"4 threads", 4, &manager}};
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Tree tree;
      fill(tree, soup);
      tree.storageAllocationFilter = [](int kind, int) {
        if (kind != 1) return true;
        refusedGrowths++;
        return false;
      };
      refusedGrowths = 0;
      const double t0 = seconds();
      tree.build(nullptr, c.manager, c.threads, 0);
      EXPECT_LT(seconds() - t0, 20.0);
      EXPECT_GT(refusedGrowths.load(), 0);
      EXPECT_EQ(tree.getRoot(), nullptr);
      EXPECT_EQ(tree.getTreeFaceCount(), 0);
      RayRecord ray;
      const double o[3] = {0.5, 0.5, -1.0};
      ray.setRay(o, Vector(0, 0, 1), 0.0, 1e30);
      EXPECT_EQ(tree.intersect(ray), 0);
      tree.storageAllocationFilter = nullptr;
      tree.build(nullptr, c.manager, c.threads, 0);
      EXPECT_NE(tree.getRoot(), nullptr);
      EXPECT_GE(tree.getTreeFaceCount(), soup.count());
    }
  }
}

// The build tells its progress object when the faces are gathered, before
// any node is split, and when the tree is done: whether it ran on one thread
// or on workers, and also when it was aborted while gathering.
TEST(SDTreeBunchThreads, ProgressHearsGatheringFinishedThenBuildFinished) {
  typedef RecordingProgress R;
  const TriangleSoup soup = randomSoup(12000, 12);
  ThreadManager manager(2);
  struct Case {
    const char* label;
    ThreadManager* manager;
    int threads;
    bool abort;
  } cases[] = {{"one thread", nullptr, 1, false}, {"two workers", &manager, 2, false},
               {"aborted while gathering", nullptr, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    fill(tree, soup);
    RecordingProgress progress;
    progress.abortOnPoll(c.abort ? 1 : 0);
    tree.build(&progress, c.manager, c.threads, 0);
    std::vector<R::EntryKind> order;
    size_t firstStatistics = SIZE_MAX, waitBegin = SIZE_MAX;
    for (const R::Entry& e : progress.entries()) {
      if (e.entry == R::entryGatheringFinished || e.entry == R::entryBuildFinished) order.push_back(e.entry);
      if (e.entry == R::entryBeginWait && waitBegin == SIZE_MAX) waitBegin = order.size();
      if (e.entry == R::entryBeginBlock && firstStatistics == SIZE_MAX) firstStatistics = order.size();
    }
    EXPECT_EQ(order, (std::vector<R::EntryKind>{R::entryGatheringFinished, R::entryBuildFinished}));
    // The workers are waited for after the gathering, the statistics come
    // after the build is done.
    if (c.manager) {
      EXPECT_EQ(waitBegin, 1u);
    }
    if (!c.abort) {
      EXPECT_EQ(firstStatistics, 2u);
    }
    EXPECT_EQ(tree.getTreeFaceCount() > 0, !c.abort);
  }
}

// Thread 0's storage for all faces cannot be had: the build says so and
// leaves no tree, threaded or not.
TEST(SDTreeBunchThreads, NoStorageForTheFirstThreadBuildsNothing) {
  const TriangleSoup soup = randomSoup(3000, 11);
  ThreadManager manager(2);
  for (ThreadManager* m : {static_cast<ThreadManager*>(nullptr), &manager}) {
    Tree tree;
    fill(tree, soup);
    tree.storageAllocationFilter = [](int kind, int thread) { return !(kind == 0 && thread == 0); };
    RecordingProgress progress;
    tree.build(&progress, m, 2, 0);
    EXPECT_EQ(tree.getRoot(), nullptr);
    const std::vector<std::string> lines = progress.messages(ProgressCallback::levelProgress);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Cannot allocate enough memory for first build thread!\n"),
              lines.end());
    EXPECT_TRUE(progress.messages(ProgressCallback::levelStatistics).empty());
  }
}

// Workers whose storage cannot be reserved are let go again: thread 0 builds
// everything, and the tree is the one a hand-off would have made.
TEST(SDTreeBunchThreads, WorkerWithoutStorageKeepsTheSubtreeHome) {
  const TriangleSoup soup = randomSoup(slowBuild ? 20000 : 60000, 10);
  ThreadManager manager(4);
  Tree reference, tree;
  fill(reference, soup);
  fill(tree, soup);
  reference.build(nullptr, &manager, 4, 0);
  tree.storageAllocationFilter = [](int kind, int thread) { return kind != 0 || thread == 0; };
  tree.build(nullptr, &manager, 4, 0);
  ASSERT_NE(tree.getRoot(), nullptr);
  EXPECT_EQ(tree.getNodeCount(), reference.getNodeCount());
  EXPECT_EQ(tree.getTreeFaceCount(), reference.getTreeFaceCount());
  EXPECT_TRUE(traceAll(tree, soup.box(), 2000) == traceAll(reference, soup.box(), 2000));
}

// The last job's end wakes the waiter at once, not at the end of its round.
TEST(SDTreeBunchThreads, CountdownEventWakesTheWaiterWhenTheLastJobEnds) {
  CountdownEvent done;
  EXPECT_EQ(done.wait(100), 0);  // nothing pending: no wait
  EXPECT_EQ(done.start(0), 0);
  done.add();
  done.add();
  EXPECT_EQ(done.start(3), 0);  // refused while jobs are pending
  EXPECT_EQ(done.pendingCount(), 2);
  EXPECT_EQ(done.wait(10), 1);  // a round ends while jobs are pending
  std::atomic<double> lastEnd{0};
  std::thread jobs([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    done.done();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    lastEnd = seconds();
    done.done();
  });
  // Rounds far longer than the jobs: the waiter is woken by the last job's
  // end, not by the end of its round, however loaded the machine is.
  const double roundSeconds = 20.0;
  int rounds = 0;
  while (done.wait(int(roundSeconds * 1000)) == 1) rounds++;
  const double woke = seconds();
  jobs.join();
  EXPECT_EQ(rounds, 0);
  EXPECT_LT(woke - lastEnd.load(), roundSeconds / 2);
  EXPECT_EQ(done.pendingCount(), 0);
  EXPECT_EQ(done.wait(100), 0);
  // Set before anybody waits: the auto-reset event lets one wait through.
  Event e(false);
  e.set();
  EXPECT_TRUE(e.wait(0));
  EXPECT_FALSE(e.wait(10));
}

// The threaded build returns after its last job has ended, whatever the
// machine's load: the tree it hands back is whole, every ray meeting what
// it meets in the tree a build without workers makes (the waiter's wake at
// the last job's end is the countdown's, tested above with rounds far longer
// than the jobs).
TEST(SDTreeBunchThreads, BuildReturnsWithItsLastJob) {
  const TriangleSoup soup = randomSoup(2000, 12);
  Tree alone, threaded;
  fill(alone, soup);
  fill(threaded, soup);
  alone.build(nullptr, nullptr, 1, 0);
  ThreadManager manager(2);
  threaded.build(nullptr, &manager, 2, 0);
  ASSERT_NE(threaded.getRoot(), nullptr);
  EXPECT_TRUE(traceAll(threaded, soup.box(), 2000) == traceAll(alone, soup.box(), 2000));
}

}  // namespace
}  // namespace TeskRaycast
