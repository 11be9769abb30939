// The core's thread manager, countdown event and progress object as the tree
// builds and the render loop use them:
// jobs queued from any thread (also from inside a job) run once each on the
// workers; progress figures and the abort flag work across threads.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

struct CountingJob : ThreadProcedure {
  std::atomic<int> runs{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  void run() override {
    runs++;
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  }
};

// Fans out: each job queues two more until the depth is used up, as the
// tree builds hand subtrees on from inside a running worker.
struct FanOutJob : ThreadProcedure {
  ThreadManager* manager = nullptr;
  std::atomic<int>* done = nullptr;
  int depth = 0;
  std::vector<FanOutJob>* pool = nullptr;
  std::atomic<int>* nextSlot = nullptr;
  void set(ThreadManager* m, std::atomic<int>* d, int dp, std::vector<FanOutJob>* p, std::atomic<int>* n) {
    manager = m, done = d, depth = dp, pool = p, nextSlot = n;
  }
  void run() override {
    if (depth > 0)
      for (int k = 0; k < 2; k++) {
        FanOutJob& child = (*pool)[size_t(nextSlot->fetch_add(1))];
        child.set(manager, done, depth - 1, pool, nextSlot);
        manager->queueJob(&child, 0);
      }
    done->fetch_add(1);
  }
};

TEST(ThreadManager, RunsEveryJobOnceOnItsWorkers) {
  std::vector<CountingJob> jobs(200);
  std::set<std::thread::id> seen;
  {
    ThreadManager manager(4);
    EXPECT_EQ(manager.getNumThreads(), 4);
    for (CountingJob& j : jobs) manager.queueJob(&j, 0);
  }  // the destructor runs what is still queued
  for (CountingJob& j : jobs) {
    EXPECT_EQ(j.runs, 1);
    seen.insert(j.threads.begin(), j.threads.end());
  }
  EXPECT_LE(seen.size(), 4u);
  EXPECT_EQ(seen.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(ThreadManager().getNumThreads(), int(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(ThreadManager, JobsQueueJobs) {
  ThreadManager manager(3);
  std::atomic<int> done{0}, nextSlot{1};
  std::vector<FanOutJob> pool(1 << 9);
  pool[0].set(&manager, &done, 7, &pool, &nextSlot);
  manager.queueJob(&pool[0], 0);
  const int expected = (1 << 8) - 1;
  for (int i = 0; i < 500 && done < expected; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(done, expected);
}

// Holds its worker until every job has one, then asks `asked` for the
// worker's index: so each worker answers exactly once.
struct IndexJob : ThreadProcedure {
  const ThreadManager* asked = nullptr;
  std::atomic<int>* arrived = nullptr;
  int workers = 0;
  std::atomic<int> index{-2};  // written last: the job's completion
  void run() override {
    arrived->fetch_add(1);
    for (int i = 0; i < 2000 && arrived->load() < workers; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    index.store(asked->getThreadIndex(), std::memory_order_release);
  }
};

// The indices that `asked` gives the workers of `runner`, one job each.
std::multiset<int> indicesOn(ThreadManager& runner, const ThreadManager& asked) {
  const int n = runner.getNumThreads();
  std::atomic<int> arrived{0};
  std::vector<IndexJob> jobs(static_cast<size_t>(n));
  for (IndexJob& j : jobs) {
    j.asked = &asked, j.arrived = &arrived, j.workers = n;
    runner.queueJob(&j, 0);
  }
  std::multiset<int> out;
  for (int spin = 0; spin < 10000; spin++) {
    bool all = true;
    for (const IndexJob& j : jobs) all = all && j.index.load(std::memory_order_acquire) != -2;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const IndexJob& j : jobs) out.insert(j.index.load(std::memory_order_acquire));
  return out;
}

TEST(ThreadManager, NumbersTheRenderThreads) {
  ThreadManager published(4), renderThreads(4);
  const std::multiset<int> each = {0, 1, 2, 3}, none = {-1, -1, -1, -1};
  EXPECT_EQ(published.getThreadIndex(), -1);  // the test's own thread
  EXPECT_EQ(indicesOn(published, published), each);
  EXPECT_EQ(indicesOn(renderThreads, published), none);
  // The render's jobs on threads of their own, numbered through the published manager.
  published.setRenderThreads(&renderThreads);
  EXPECT_EQ(indicesOn(renderThreads, published), each);
  EXPECT_EQ(indicesOn(published, published), none);
  published.setRenderThreads(nullptr);
  EXPECT_EQ(indicesOn(published, published), each);
}

TEST(ProgressCallback, FiguresAndAbortAcrossThreads) {
  RecordingProgress progress;
  progress.setProgressTotal(10);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; k++)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; i++) progress.addProgressTotal(1);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(progress.getProgressTotal(), 4010);

  EXPECT_FALSE(progress.pollAbort());
  std::thread requester([&] { progress.setAbort(1); });
  requester.join();
  EXPECT_TRUE(progress.getAbort());
  EXPECT_TRUE(progress.pollAbort());
  progress.setAbort(0);
  EXPECT_FALSE(progress.getAbort());

  // abortOnPoll(n): the n-th poll from now on reports and latches the abort.
  progress.abortOnPoll(3);
  EXPECT_FALSE(progress.pollAbort());
  EXPECT_FALSE(progress.pollAbort());
  EXPECT_FALSE(progress.getAbort());
  EXPECT_TRUE(progress.pollAbort());
  EXPECT_TRUE(progress.getAbort());
}

TEST(ProgressCallback, RecordsLinesAndBracketsInOrder) {
  RecordingProgress log;
  log.message(ProgressCallback::levelProgress, "Building %i of %s.\n", 3, "many");
  log.beginBlock();
  log.message(ProgressCallback::levelStatistics, "Average: %g", 2.5);
  log.endBlock();
  log.beginWait();
  log.idle();
  log.idle();
  log.endWait();
  log.detail("d%i", 1);
  log.warning("w%i", 2);
  log.error("e%i", 3);
  log.status("s%i", 4);
  log.gatheringFinished();
  log.buildFinished();
  TeskSequenceData* const sdata = reinterpret_cast<TeskSequenceData*>(&log);  // only compared
  log.beginProgress("Tessellating spot.\n", sdata, 12);
  log.endProgress(sdata, 9, 12);
  log.close();
  typedef RecordingProgress R;
  struct Expected {
    R::EntryKind entry;
    ProgressCallback::LineKind kind;
    int level;
    const char* text;
    const TeskSequenceData* source = nullptr;
    int done = 0, total = 0;
  } expected[] = {
      {R::entryLine, ProgressCallback::lineMessage, 30000, "Building 3 of many.\n"},
      {R::entryBeginBlock, ProgressCallback::lineMessage, 0, ""},
      {R::entryLine, ProgressCallback::lineMessage, 20000, "Average: 2.5"},
      {R::entryEndBlock, ProgressCallback::lineMessage, 0, ""},
      {R::entryBeginWait, ProgressCallback::lineMessage, 0, ""},
      {R::entryEndWait, ProgressCallback::lineMessage, 0, ""},
      {R::entryLine, ProgressCallback::lineDetail, 0, "d1"},
      {R::entryLine, ProgressCallback::lineWarning, 0, "w2"},
      {R::entryLine, ProgressCallback::lineError, 0, "e3"},
      {R::entryLine, ProgressCallback::lineStatus, 0, "s4"},
      {R::entryGatheringFinished, ProgressCallback::lineMessage, 0, ""},
      {R::entryBuildFinished, ProgressCallback::lineMessage, 0, ""},
      {R::entryBeginProgress, ProgressCallback::lineMessage, 0, "Tessellating spot.\n", sdata, 0, 12},
      {R::entryEndProgress, ProgressCallback::lineMessage, 0, "", sdata, 9, 12},
      {R::entryClose, ProgressCallback::lineMessage, 0, ""},
  };
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_EQ(entries[i].entry, expected[i].entry) << i;
    EXPECT_EQ(entries[i].kind, expected[i].kind) << i;
    EXPECT_EQ(entries[i].level, expected[i].level) << i;
    EXPECT_EQ(entries[i].text, expected[i].text) << i;
    EXPECT_EQ(entries[i].source, expected[i].source) << i;
    EXPECT_EQ(entries[i].done, expected[i].done) << i;
    EXPECT_EQ(entries[i].total, expected[i].total) << i;
  }
  EXPECT_EQ(log.idleCount(), 2);
  EXPECT_EQ(log.messages(ProgressCallback::levelStatistics), std::vector<std::string>{"Average: 2.5"});
}

// What the base progress object writes for the build notifications and the
// stages, and how a stage with a known total moves the progress figures.
TEST(ProgressCallback, BaseWritesTheNotificationsAndStages) {
  struct Lines : ProgressCallback {
    std::vector<std::string> written;
    void writeLine(LineKind kind, int level, const char* text) override {
      written.push_back(std::to_string(level) + " " + text);
    }
  };
  struct Case {
    const char* what;
    void (*call)(ProgressCallback&);
    const char* line;  // null: nothing is written
    int64_t total, value;  // the figures after the call (set to 7 of 50 before)
  } cases[] = {
      {"gathering finished", [](ProgressCallback& p) { p.gatheringFinished(); }, "30000 Gathering finished.\n", 50, 7},
      {"build finished", [](ProgressCallback& p) { p.buildFinished(); }, "30000 Build finished.\n", 50, 7},
      {"a stage of 12 steps begins", [](ProgressCallback& p) { p.beginProgress("Tessellating spot.\n", nullptr, 12); },
       "30000 Tessellating spot.\n", 12, 0},
      {"a stage of unknown length begins", [](ProgressCallback& p) { p.beginProgress("Tessellating.\n", nullptr, 0); },
       "30000 Tessellating.\n", 50, 7},
      {"a stage without a text", [](ProgressCallback& p) { p.beginProgress(nullptr, nullptr, 3); }, nullptr, 3, 0},
      {"a stage ends after 9 of 12", [](ProgressCallback& p) { p.endProgress(nullptr, 9, 12); },
       "30000 Done: 9 of 12.\n", 50, 9},
      {"a stage of unknown length ends", [](ProgressCallback& p) { p.endProgress(nullptr, 4, 0); },
       "30000 Done: 4.\n", 50, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines p;
    p.setProgressTotal(50);
    p.setProgressValue(7);
    c.call(p);
    EXPECT_EQ(p.written, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    EXPECT_EQ(p.getProgressTotal(), c.total);
    EXPECT_EQ(p.getProgressValue(), c.value);
  }
}

}  // namespace

// The render loop and the tree builds wait for their jobs on a CountdownEvent
// that lives no longer than the wait: each round's event is destroyed as soon
// as wait() has returned 0, while the last job may still be inside done().
struct CountdownJob : ThreadProcedure {
  CountdownEvent* jobs = nullptr;
  std::atomic<int>* ran = nullptr;
  void run() override {
    ran->fetch_add(1);
    jobs->done();
  }
};

TEST(CountdownEvent, MayBeDestroyedAsSoonAsTheWaitReturns) {
  ThreadManager manager(4);
  for (int round = 0; round < 300; round++) {
    std::atomic<int> ran{0};
    std::vector<CountdownJob> work(size_t(1 + round % 7));
    {
      CountdownEvent jobs;
      EXPECT_EQ(jobs.start(int(work.size())), int(work.size()));
      for (CountdownJob& j : work) {
        j.jobs = &jobs;
        j.ran = &ran;
        manager.queueJob(&j, 0);
      }
      while (jobs.wait(100) == 1) {
      }
      EXPECT_EQ(jobs.pendingCount(), 0);
    }
    EXPECT_EQ(ran.load(), int(work.size())) << "round " << round;
  }
}

TEST(CountdownEvent, WaitsInRoundsAndStartsAgainOnlyWhenNothingIsPending) {
  CountdownEvent jobs;
  EXPECT_EQ(jobs.wait(10), 0) << "nothing pending: at once";
  EXPECT_EQ(jobs.start(2), 2);
  EXPECT_EQ(jobs.start(5), 0) << "jobs still pending";
  EXPECT_EQ(jobs.wait(10), 1) << "the round runs out";
  jobs.done();
  EXPECT_EQ(jobs.wait(10), 1);
  jobs.done();
  EXPECT_EQ(jobs.wait(10), 0);
  EXPECT_EQ(jobs.start(1), 1);
  jobs.add();
  EXPECT_EQ(jobs.pendingCount(), 2);
}
