#include "platform/core/ThreadManager.h"

#include "framework/base/CriticalSection.h"
#include "framework/base/MultiThreaded.h"
#include "platform/core/ProgressCallback.h"

#include <chrono>
#include <memory>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace TUtils {

ThreadProcedure::~ThreadProcedure() = default;

namespace {
// The manager whose worker the calling thread is, and its index there.
thread_local const ThreadManager* currentManager = nullptr;
thread_local int currentIndex = -1;
}  // namespace

struct ThreadManager::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<ThreadProcedure*> queue;
  std::vector<std::thread> threads;
  bool stopping = false;
  const ThreadManager* renderThreads = nullptr;  // whose workers getThreadIndex numbers; null: its own
  std::atomic<int> jobAbort{0};
  std::string startFailure;

  void workerLoop(const ThreadManager* owner, int index) {
    currentManager = owner;
    currentIndex = index;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and nothing left to run
      ThreadProcedure* job = queue.front();
      queue.pop_front();
      lock.unlock();
      job->run();
      lock.lock();
    }
  }
};

ThreadManager::ThreadManager(int numThreads) : impl(new Impl) {
  int n = numThreads > 0 ? numThreads : numProcessors;
  impl->threads.reserve(size_t(n));
  for (int i = 0; i < n; i++) {
    try {
      impl->threads.emplace_back([this, i] { impl->workerLoop(this, i); });
    } catch (const std::system_error& e) {
      impl->startFailure = e.what();
      break;
    }
  }
}

ThreadManager::~ThreadManager() {
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->stopping = true;
  }
  impl->wake.notify_all();
  for (std::thread& t : impl->threads) t.join();
  delete impl;
}

void ThreadManager::queueJob(ThreadProcedure* job, int flags) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->queue.push_back(job);
  }
  impl->wake.notify_one();
}

int ThreadManager::getNumThreads() const { return int(impl->threads.size()); }

const char* ThreadManager::getStartFailure() const { return impl->startFailure.c_str(); }

int ThreadManager::getThreadIndex() const {
  const ThreadManager* numbered = impl->renderThreads ? impl->renderThreads : this;
  return currentManager == numbered ? currentIndex : -1;
}

void ThreadManager::setRenderThreads(const ThreadManager* workers) { impl->renderThreads = workers; }

namespace {

// One runJob call. The worker slots are claimed by whoever comes first, a
// queued procedure or the calling thread; procedures left in the queue after
// the call has returned find no slot and only drop their reference.
struct JobRun {
  MultiThreaded* job;
  std::atomic<int>* abort;
  std::atomic<int> processed{0};
  std::atomic<int> nextSlot{0};
  int slots;
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;

  JobRun(MultiThreaded* job, std::atomic<int>* abort, int slots) : job(job), abort(abort), slots(slots) {}

  // Runs one unclaimed slot; false when none is left.
  bool runOne() {
    const int slot = nextSlot.fetch_add(1);
    if (slot >= slots) return false;
    job->run(abort, &processed, slot, 0);
    std::lock_guard<std::mutex> lock(mutex);
    if (++done == slots) finished.notify_all();
    return true;
  }
};

struct JobSlot : ThreadProcedure {
  std::shared_ptr<JobRun> runState;
  explicit JobSlot(std::shared_ptr<JobRun> r) : runState(std::move(r)) {}
  void run() override {
    runState->runOne();
    delete this;
  }
};

}  // namespace

void ThreadManager::runJob(int threadCount, MultiThreaded* job, ProgressCallback* progress, int) {
  if (!job) return;
  const int n = threadCount > 0 ? threadCount : 1;
  if (progress && progress->getAbort()) impl->jobAbort.store(1);
  auto state = std::make_shared<JobRun>(job, &impl->jobAbort, n);
  // The caller runs one slot itself; the workers are offered the others.
  for (int i = 1; i < n; i++) queueJob(new JobSlot(state), 0);
  while (state->runOne()) {
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  while (state->done < n) {
    state->finished.wait_for(lock, std::chrono::milliseconds(20));
    if (progress && progress->getAbort()) impl->jobAbort.store(1);
  }
}

void ThreadManager::setJobAbort(int abort) { impl->jobAbort.store(abort ? 1 : 0); }
int ThreadManager::getJobAbort() const { return impl->jobAbort.load(); }

}  // namespace TUtils
