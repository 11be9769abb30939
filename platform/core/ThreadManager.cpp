#include "platform/core/ThreadManager.h"

#include "framework/base/CriticalSection.h"

#include <condition_variable>
#include <deque>
#include <mutex>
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
  for (int i = 0; i < n; i++) impl->threads.emplace_back([this, i] { impl->workerLoop(this, i); });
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

int ThreadManager::getThreadIndex() const {
  const ThreadManager* numbered = impl->renderThreads ? impl->renderThreads : this;
  return currentManager == numbered ? currentIndex : -1;
}

void ThreadManager::setRenderThreads(const ThreadManager* workers) { impl->renderThreads = workers; }

}  // namespace TUtils
