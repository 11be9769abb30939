// The core's thread manager: a fixed set of worker threads, one per processor
// unless told otherwise, that run queued jobs once each in queue order.
// queueJob may be called from any thread, including from inside a running
// job. The manager never touches a job after its run() has returned, so a job
// may be destroyed as soon as it has signalled its own completion. Destroying
// the manager runs the jobs still queued, then joins the workers.
//
// getThreadIndex numbers the render threads, 0 to getNumThreads() - 1, so
// that per-thread state can be picked by the calling thread: the manager's
// own workers, or those of the manager given to setRenderThreads when the
// render's jobs run on threads of their own (then its own workers answer -1).
//
// runJob runs a MultiThreaded job on a number of workers at once and waits
// for all of them. The calling thread takes part: it runs the workers that
// no idle worker has picked up yet, so a job run from inside a running job
// still completes.
//
// When the system cannot start as many threads as asked (a thread or memory
// limit), the manager keeps the workers it could start; getStartFailure
// then says why (getNumThreads may be 0).
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <atomic>

namespace TUtils {

class MultiThreaded;
class ProgressCallback;

class TESK_CORE_API ThreadProcedure {
public:
  virtual ~ThreadProcedure();
  virtual void run() = 0;
};

class TESK_CORE_API ThreadManager {
public:
  // numThreads <= 0: one worker per processor.
  explicit ThreadManager(int numThreads = 0);
  ~ThreadManager();
  ThreadManager(const ThreadManager&) = delete;
  ThreadManager& operator=(const ThreadManager&) = delete;

  // Runs job->run() once on a worker. flags is reserved and must be 0.
  void queueJob(ThreadProcedure* job, int flags);
  int getNumThreads() const;
  // Why fewer workers than asked were started; empty when all were.
  const char* getStartFailure() const;
  // The calling thread's index among the render threads; -1 for any other thread.
  int getThreadIndex() const;
  // The manager whose workers are the render threads (null: this one's own).
  // Set while no job runs.
  void setRenderThreads(const ThreadManager* workers);

  // Calls job->run once for each thread index 0 .. threadCount - 1 (at
  // least 1), all with the manager's job abort flag and one processed
  // counter, and returns when every call has returned. An abort latched in
  // `progress` (may be null) raises the job abort flag. flag is the
  // caller's and is not read.
  void runJob(int threadCount, MultiThreaded* job, ProgressCallback* progress, int flag);
  // The abort flag every job run sees: raised (non-zero) it asks the
  // running jobs to stop, and jobs started later run nothing, until it is
  // cleared. Any thread may change it.
  void setJobAbort(int abort);
  int getJobAbort() const;

private:
  struct Impl;
  Impl* impl;
};

}  // namespace TUtils
