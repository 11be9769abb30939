/*
 * Shares out items by letting each worker scan the whole range and take what is still unclaimed;
 * execute prepares the claim table that run consumes.
 */
#include "framework/MultiThreadedFor.h"

#include "platform/core/ThreadManager.h"

#include <cstring>

namespace TUtils {

MultiThreadedFor::~MultiThreadedFor() { delete[] claimed; }

int MultiThreadedFor::run(std::atomic<int>* abortFlag, std::atomic<int>* processedCount, int threadIndex,
                          int passValue) {
  for (int i = 0; i < itemCount; i++) {
    // A stale read costs at most one more item.
    if (abortFlag->load(std::memory_order_relaxed)) break;
    itemLock.enter();
    if (claimed[i]) {
      itemLock.leave();
      continue;
    }
    // Testing and marking under one lock entry keeps two workers from taking the same item, while
    // runItem starts after the lock is left so that items can overlap. The count therefore tells
    // of items claimed, not finished.
    claimed[i] = 1;
    processedCount->fetch_add(1, std::memory_order_relaxed);
    itemLock.leave();
    runItem(i, abortFlag, threadIndex, passValue);
  }
  return abortFlag->load(std::memory_order_relaxed);
}

void MultiThreadedFor::execute(MultiThreadedFor* job, ThreadManager* threads, int itemCount, int threadCount,
                               ProgressCallback* progress, int flag) {
  if (!job) return;
  job->itemCount = itemCount > 0 ? itemCount : 0;
  delete[] job->claimed;
  job->claimed = new unsigned char[size_t(job->itemCount) + 1];
  std::memset(job->claimed, 0, size_t(job->itemCount) + 1);
  // Frees the table on an exception too, and the null keeps the destructor from freeing it twice.
  struct Release {
    MultiThreadedFor* job;
    ~Release() {
      delete[] job->claimed;
      job->claimed = nullptr;
    }
  } release{job};
  if (threads) {
    threads->runJob(threadCount, job, progress, flag);
  } else {
    std::atomic<int> abort{0}, processed{0};
    job->run(&abort, &processed, 0, 0);
  }
}

}  // namespace TUtils
