// The parallel loop of every plug-in library: a job over items 0 to n - 1
// that execute() runs on the core's thread manager, returning once each item
// has reached runItem exactly once (or the run was aborted). Plug-ins start
// no threads of their own.
//
// Workers scan the items from 0 upwards and claim each under itemLock, so
// items are taken in index order and one worker runs them in order. Items
// are meant to be coarse (a row of a table): a claim costs a lock entry.
//
// Threads: runItem runs on several workers at once and writes only what
// belongs to its item or to its thread index. One execute at a time per job.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/base/MultiThreaded.h"

namespace TUtils {

class ProgressCallback;
class ThreadManager;

class MultiThreadedFor : public MultiThreaded {
public:
  MultiThreadedFor() = default;
  ~MultiThreadedFor() override;
  MultiThreadedFor(const MultiThreadedFor&) = delete;
  MultiThreadedFor& operator=(const MultiThreadedFor&) = delete;

  int run(std::atomic<int>* abortFlag, std::atomic<int>* processedCount, int threadIndex, int passValue) override;
  virtual void runItem(int itemIndex, std::atomic<int>* abortFlag, int threadIndex, int passValue) = 0;

  // Runs `job` over itemCount items on threadCount workers of `threads`
  // (progress may be null; flag goes to the manager as it is). Without a
  // manager the calling thread runs every item as worker 0.
  static void execute(MultiThreadedFor* job, ThreadManager* threads, int itemCount, int threadCount,
                      ProgressCallback* progress, int flag);

  // The item count of the last run.
  int getItemCount() const { return itemCount; }

private:
  CriticalSection itemLock;
  unsigned char* claimed = nullptr;  // per item, 1 once a worker took it; only during execute
  int itemCount = 0;
};

}  // namespace TUtils
