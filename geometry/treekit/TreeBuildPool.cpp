/*
 * Tracks which workers are busy and how many jobs are running, changing both under one lock.
 */
#include "geometry/treekit/TreeBuildPool.h"

namespace TUtils {

void TreeBuildPool::begin(ThreadManager* manager) {
  threadManager = manager;
  jobs.start(0);
}

bool TreeBuildPool::tryClaim(TreeBuildJob& w) {
  CriticalSectionGuard guard(lock);
  const bool idle = w.busy == 0;
  w.busy = 1;
  return idle;
}

void TreeBuildPool::unclaim(TreeBuildJob& w) {
  CriticalSectionGuard guard(lock);
  w.busy = 0;
}

void TreeBuildPool::start(TreeBuildJob& w) {
  {
    CriticalSectionGuard guard(lock);
    w.busy = 1;
    // Counted before it is queued, so waitAll cannot see zero while this job is still to run.
    jobs.add();
  }
  // The lock is released by now because without a manager run() executes right here, and its
  // finish() takes the lock.
  if (threadManager)
    threadManager->queueJob(&w, 0);
  else
    w.run();
}

void TreeBuildPool::finish(TreeBuildJob& w) {
  CriticalSectionGuard guard(lock);
  finishLocked(w);
}

void TreeBuildPool::finishLocked(TreeBuildJob& w) {
  w.busy = 0;
  // Still under the lock, which waitAll passes through after its wait, so it returns only once
  // this caller has let go.
  jobs.done();
}

}  // namespace TUtils
