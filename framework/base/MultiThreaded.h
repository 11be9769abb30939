// A job of the core's thread manager (ThreadManager::runJob): run() is
// called once on each of the job's worker threads, at the same time, with
// the worker's index and the run's shared abort flag and processed counter.
// The base of MultiThreadedFor (framework/MultiThreadedFor.h), which turns
// it into a loop over items.
#pragma once
#include <atomic>

namespace TUtils {

class MultiThreaded {
public:
  virtual ~MultiThreaded() = default;
  // abortFlag: non-zero asks every worker to stop; processedCount: items
  // claimed so far by all workers; threadIndex: 0 to the run's thread
  // count - 1; passValue: the same for every worker. Answers the abort flag
  // as the worker left it.
  virtual int run(std::atomic<int>* abortFlag, std::atomic<int>* processedCount, int threadIndex, int passValue) = 0;
  // Reserved for the thread manager; jobs answer 0.
  virtual int reserved() { return 0; }
};

}  // namespace TUtils
