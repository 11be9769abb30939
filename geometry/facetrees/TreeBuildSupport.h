// Internal to the face trees' sources: what the static and the motion-blur
// builds share.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/CriticalSection.h"
#include "framework/SequenceBlockList.h"
#include "geometry/facetrees/TreeBuildWorker.h"
#include "geometry/treekit/TreeBuildHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace TUtils {

// The build's done event. A worker signals it when the running count drops to
// 0; the building thread waits for it in 100 ms steps. A signal is kept until
// a wait consumes it, so one that comes while nobody waits is not lost.
class TreeBuildEvent {
public:
  void signal() {
    std::lock_guard<std::mutex> guard(mutex);
    signalled = true;
    wake.notify_all();
  }
  // True when the event was signalled within the timeout.
  bool wait(int milliseconds) {
    std::unique_lock<std::mutex> guard(mutex);
    bool got = wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return signalled; });
    signalled = false;
    return got;
  }

private:
  std::mutex mutex;
  std::condition_variable wake;
  bool signalled = false;
};

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::init(Tree* t, ProgressCallback* p) {
  tree = t;
  progress = p;
  busy = 0;
}

template <class Tree, class Record>
int TreeBuildWorker<Tree, Record>::tryAcquire() {
  CriticalSectionGuard guard(tree->lock);
  int was = busy++;
  busy = 1;
  return was == 0 ? 1 : 0;
}

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::start() {
  {
    CriticalSectionGuard guard(tree->lock);
    tree->running++;
  }
  if (tree->threadManager)
    tree->threadManager->queueJob(this, 0);
  else
    run();  // no thread manager: the calling thread builds everything itself
}

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::subtreeDone() {
  records.rewind();
  // The signal is given under the tree's lock: the building thread reads the
  // running count under the same lock before it releases the workers and the
  // event, so nothing here is touched after it has seen 0.
  CriticalSectionGuard guard(tree->lock);
  int left = --tree->running;
  busy = 0;
  if (left == 0 && tree->doneEvent) tree->doneEvent->signal();
}

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::releaseData() {
  records.freeAllUnlocked();
  tree = nullptr;
  progress = nullptr;
}

// A cursor over the used elements of a block list from its first block,
// independent of the list's own iteration cursor (a node's distribution
// reads and writes the same list with two of them).
template <class T>
struct BlockCursor {
  _SequenceBlock<T>* block;
  int index = 0;
  explicit BlockCursor(const SequenceBlockList<T>* list) : block(list->firstBlock()) {}
  T* next() {
    while (block && index >= block->used) {
      block = block->next;
      index = 0;
    }
    return block ? &block->elements[index++] : nullptr;
  }
};

// The face-count limit under which a node at a split level becomes a leaf.
inline float treeLeafLimit(int level, int maxLevels, float faceLevelCoef) {
  if (2 * level < maxLevels) return float(level) * faceLevelCoef + 1.0f;
  return float(level) * float(level - maxLevels / 2 + 1) * faceLevelCoef + 1.0f;
}

// The walks keep one stack entry per inner node on the current path, and a
// node deeper than the depth limit is always a leaf; the builds never let the
// depth limit exceed this, whatever maxLevels says.
constexpr int treeWalkStackSize = 128;

}  // namespace TUtils
