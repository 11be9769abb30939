// The parallel loop on the core's thread manager: every item exactly once,
// in order on one worker, nothing after an abort, and a fresh start on
// every execute.
#include "framework/MultiThreadedFor.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// Counts the runs of each item and records the order and the workers.
struct RecordingLoop : MultiThreadedFor {
  // The vector gets its final size here, because atomics cannot be moved and the vector could not
  // grow later.
  explicit RecordingLoop(int n) : runs(size_t(n)) {
    for (auto& r : runs) r = 0;
  }
  // Workers call this in parallel. The per-item count is atomic and needs no lock, but the
  // containers do. The recorded order is the order in which workers got the mutex, so it says
  // something about claiming only when one worker runs.
  void runItem(int i, std::atomic<int>*, int threadIndex, int) override {
    runs[size_t(i)]++;
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(i);
    workers.insert(threadIndex);
    // The index is what the loop hands out; the system id shows which real thread did the work.
    systemThreads.insert(std::this_thread::get_id());
  }
  std::vector<std::atomic<int>> runs;
  std::mutex mutex;
  std::vector<int> order;
  std::set<int> workers;
  std::set<std::thread::id> systemThreads;
};

// Reads the processed counter that the manager hands the workers.
struct CounterLoop : MultiThreadedFor {
  void runItem(int, std::atomic<int>*, int, int) override {}
  // Wraps the base loop to look at the counter once a worker has finished. The load is made under
  // the mutex: done before it, a slow worker could overwrite a newer count with an older one.
  int run(std::atomic<int>* abortFlag, std::atomic<int>* processed, int t, int p) override {
    const int r = MultiThreadedFor::run(abortFlag, processed, t, p);
    std::lock_guard<std::mutex> lock(mutex);
    last = processed->load();
    return r;
  }
  std::mutex mutex;
  // Tells a loop that no worker entered apart from a count of 0.
  int last = -1;
};

// Raises the abort flag from inside the item it runs.
struct AbortingLoop : MultiThreadedFor {
  // Must be set before the loop executes, since item 3 goes through it.
  ThreadManager* manager = nullptr;
  std::atomic<int> ran{0};
  void runItem(int i, std::atomic<int>*, int, int) override {
    ran++;
    // The item that raises the flag still completes and is counted.
    if (i == 3) manager->setJobAbort(1);
  }
};

}  // namespace

TEST(MultiThreadedFor, EveryItemOnceOnEightWorkers) {
  ThreadManager manager(8);
  RecordingLoop loop(1000);
  MultiThreadedFor::execute(&loop, &manager, 1000, 8, nullptr, 0);
  for (int i = 0; i < 1000; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loop.runs[size_t(i)].load(), 1);
  }
  EXPECT_EQ(loop.order.size(), 1000u);
  // Only the range is checked, because a fast worker may take so many items that others get none.
  for (int t : loop.workers) EXPECT_TRUE(t >= 0 && t < 8) << t;
  EXPECT_EQ(loop.getItemCount(), 1000);
}

TEST(MultiThreadedFor, ProcessedCounterEndsAtTheItemCount) {
  ThreadManager manager(8);
  CounterLoop loop;
  MultiThreadedFor::execute(&loop, &manager, 1000, 8, nullptr, 0);
  // The last worker to leave sees every claim.
  EXPECT_EQ(loop.last, 1000);
}

TEST(MultiThreadedFor, OneWorkerRunsTheItemsInOrder) {
  ThreadManager manager(4);
  RecordingLoop loop(50);
  // The manager has four threads, but the worker count of 1 given here limits the loop to a single
  // worker with index 0.
  MultiThreadedFor::execute(&loop, &manager, 50, 1, nullptr, 0);
  ASSERT_EQ(loop.order.size(), 50u);
  for (int i = 0; i < 50; i++) EXPECT_EQ(loop.order[size_t(i)], i);
  EXPECT_EQ(loop.workers, std::set<int>{0});
}

TEST(MultiThreadedFor, NoItemsReturnAtOnce) {
  ThreadManager manager(4);
  RecordingLoop loop(1);
  MultiThreadedFor::execute(&loop, &manager, 0, 4, nullptr, 0);
  EXPECT_TRUE(loop.order.empty());
}

TEST(MultiThreadedFor, AnAbortRaisedBeforeTheRunRunsNothing) {
  ThreadManager manager(4);
  RecordingLoop loop(100);
  manager.setJobAbort(1);
  MultiThreadedFor::execute(&loop, &manager, 100, 4, nullptr, 0);
  EXPECT_TRUE(loop.order.empty());
  // The flag stays raised across an execute, so it has to be lowered before the same manager will
  // run items again.
  manager.setJobAbort(0);
  MultiThreadedFor::execute(&loop, &manager, 100, 4, nullptr, 0);
  EXPECT_EQ(loop.order.size(), 100u);
}

TEST(MultiThreadedFor, AnAbortLatchedInTheProgressObjectRunsNothing) {
  ThreadManager manager(4);
  RecordingProgress progress;
  progress.setAbort(1);
  RecordingLoop loop(100);
  MultiThreadedFor::execute(&loop, &manager, 100, 4, &progress, 0);
  EXPECT_TRUE(loop.order.empty());
  // The abort held by the progress object has been passed on to the manager, where it stays
  // visible after the loop.
  EXPECT_NE(manager.getJobAbort(), 0);
}

TEST(MultiThreadedFor, AnAbortDuringTheRunStopsClaiming) {
  ThreadManager manager(1);
  AbortingLoop loop;
  loop.manager = &manager;
  MultiThreadedFor::execute(&loop, &manager, 100, 1, nullptr, 0);
  EXPECT_EQ(loop.ran.load(), 4);  // items 0 to 3, then no more
  manager.setJobAbort(0);
}

TEST(MultiThreadedFor, ASecondExecuteRunsEveryItemAgain) {
  ThreadManager manager(3);
  RecordingLoop loop(200);
  MultiThreadedFor::execute(&loop, &manager, 200, 3, nullptr, 0);
  // The same loop object is used again. Had its claim position stayed at 200, the second pass
  // would run nothing and the counts would stay at 1.
  MultiThreadedFor::execute(&loop, &manager, 200, 3, nullptr, 0);
  for (int i = 0; i < 200; i++) EXPECT_EQ(loop.runs[size_t(i)].load(), 2) << i;
}

TEST(MultiThreadedFor, MoreWorkersThanTheManagerHasStillFinish) {
  ThreadManager manager(2);
  RecordingLoop loop(300);
  // Eight workers are asked of a manager with two threads. Indices follow the requested count, so
  // the bound below is 8 and not 2.
  MultiThreadedFor::execute(&loop, &manager, 300, 8, nullptr, 0);
  EXPECT_EQ(loop.order.size(), 300u);
  for (int t : loop.workers) EXPECT_TRUE(t >= 0 && t < 8) << t;
}

// A job that runs a loop of its own on the same, fully busy manager.
TEST(MultiThreadedFor, ALoopInsideALoopOnTheSameManagerFinishes) {
  ThreadManager manager(2);
  struct Outer : MultiThreadedFor {
    ThreadManager* manager = nullptr;
    std::atomic<int> inner{0};
    void runItem(int, std::atomic<int>*, int, int) override {
      RecordingLoop loop(10);
      // Called from inside a job while the outer loop may occupy both threads. Waiting for a free
      // thread without doing work itself could block forever.
      MultiThreadedFor::execute(&loop, manager, 10, 2, nullptr, 0);
      inner += int(loop.order.size());
    }
  } outer;
  outer.manager = &manager;
  MultiThreadedFor::execute(&outer, &manager, 6, 2, nullptr, 0);
  // Six outer items, each running ten inner ones, give 60.
  EXPECT_EQ(outer.inner.load(), 60);
}

TEST(MultiThreadedFor, WithoutAManagerTheCallerRunsEveryItem) {
  RecordingLoop loop(20);
  MultiThreadedFor::execute(&loop, nullptr, 20, 4, nullptr, 0);
  ASSERT_EQ(loop.order.size(), 20u);
  // The four workers asked for start no threads: the single recorded id is the caller's.
  EXPECT_EQ(loop.systemThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}
