// The pool of a tree's build workers. A node of a build claims an idle
// worker (tryClaim), gives it a subtree and starts it (start): the worker
// runs as a job on the core's ThreadManager, or at once on the calling
// thread when the build has none. The pool counts the started jobs on the
// core's CountdownEvent; a job ends its run() with finish(), and the
// building thread waits for all of them with waitAll.
//
// Threads: tryClaim, unclaim, start, finish and pending may be called from
// any thread; begin and waitAll from the building thread only, and begin
// only while no job runs. `lock` guards the workers' busy flags; a tree may
// take it for its own short steps (never around a wait).
#pragma once
#include "framework/base/CriticalSection.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/ThreadManager.h"

namespace TUtils {

// A build worker: a job of the thread manager with a busy flag.
class TreeBuildJob : public ThreadProcedure {
public:
  int busy = 0;  // 1 from being claimed until its run() has finished; under the pool's lock
};

class TreeBuildPool {
public:
  // A new build: jobs go to manager (null: they run on the calling thread).
  void begin(ThreadManager* manager);
  // The build's thread manager; null when jobs run on the calling thread.
  ThreadManager* manager() const { return threadManager; }
  bool threaded() const { return threadManager != nullptr; }

  // Claims w: true when it was idle (it is busy afterwards either way).
  bool tryClaim(TreeBuildJob& w);
  // Gives a claimed worker back unused.
  void unclaim(TreeBuildJob& w);
  // Counts w in and runs it (queued on the thread manager, or at once).
  void start(TreeBuildJob& w);
  // The last step of a job's run(): w is idle again and counted out. The
  // pool touches nothing of w afterwards. finishLocked is the same for a
  // caller that holds `lock`.
  void finish(TreeBuildJob& w);
  void finishLocked(TreeBuildJob& w);
  // Jobs started and not yet finished.
  int pending() const { return jobs.pendingCount(); }

  // Waits until every started job has finished, calling round() after each
  // wait of `milliseconds` that ended with jobs still pending (the place for
  // progress reports and abort polls). When it returns, every job has left
  // finish().
  template <class Round>
  void waitAll(int milliseconds, Round round) {
    while (jobs.wait(milliseconds) == 1) round();
    lock.enter();
    lock.leave();
  }

  CriticalSection lock;

private:
  CountdownEvent jobs;
  ThreadManager* threadManager = nullptr;
};

}  // namespace TUtils
