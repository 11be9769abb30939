// The core's manager of on-demand geometry. Primitives whose expansionLink is
// set expand into child primitives only when a ray first reaches them; the
// dynamic raycasters call this manager at fixed points (track, expand through
// acquire, touch, release, report memory) and the manager decides when
// children are made and when they go again.
//
// The expansionLink of an on-demand primitive points to its PrimitiveExpander.
// Expanding runs with no lock of the manager held (the children arrive in the
// raycaster through insertPrimitive). Collapsing runs only at a quiet point:
// when a thread leaves the ray server's outermost query (leaveThread) and no
// other thread is inside; threads that enter meanwhile wait. A primitive that
// a ray still holds (acquired and not released) is never collapsed.
//
// A hit's shading reads what its primitive's expansion made (a leaf's
// points, a pooled segment), after the query that found it has ended. So a
// render thread may open a shading hold (openHold) for the work that shades
// hits, a camera sample; while it is open, the pin that each of its finished
// queries took for its hit is kept (keepHit) instead of given back, and
// closeHold gives them all back once the shading is done. A thread without an
// open hold gives a hit's pin back at the end of its query.
//
// The bracket of a query (enterThread, leaveThread) counts the thread on a
// counter of its own and takes the lock only while a collapse is due or
// running, and the owner of a hit a query found among
// the owner's children is pinned on the thread's own slot (pinFoundOwner),
// without the lock; collapses read the slots. A thread index at or past
// pinSlotCount pins through the lock.
//
// Policies: never collapse (the default), keep at most N primitives
// expanded or their children within a byte budget (the oldest expansions go
// first; a primitive's expanded descendants, deepest first, before it), and,
// for tests, raise
// NDTree::TreeModifiedException once from the n-th touch, so that the
// raycasters' restart path runs. All operations are thread-safe.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/TeskRaycaster.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace NDTree {

// Raised by the manager into a raycaster's query when the tree changed under
// it; the query starts again from the root.
class TESK_CORE_API TreeModifiedException {
public:
  virtual ~TreeModifiedException();
};

}  // namespace NDTree

namespace TUtils {

// DynamicRaycasterBase and PrimitiveExpander: see TeskRaycaster.h.

struct DynamicMemoryPolicy {
  int maxExpanded = -1;   // below 0: no limit; else keep at most this many expanded
  // Below 0: no limit; else the bytes the expanded children may take. The
  // newest expansion stays whatever it takes, so that a ray gets past it.
  int64_t maxBytes = -1;
  int throwAtTouch = 0;   // n >= 1: the n-th touchPrimitive raises TreeModifiedException (once)
};

class TESK_CORE_API DynamicMemoryManager {
public:
  explicit DynamicMemoryManager(DynamicMemoryPolicy policy = DynamicMemoryPolicy());
  virtual ~DynamicMemoryManager();
  DynamicMemoryManager(const DynamicMemoryManager&) = delete;
  DynamicMemoryManager& operator=(const DynamicMemoryManager&) = delete;

  // A primitive entered `raycaster`; on-demand ones are remembered.
  virtual void trackPrimitive(int threadIndex, GenericPrimitive* primitive, DynamicRaycasterBase* raycaster);
  virtual void forgetPrimitive(int threadIndex, GenericPrimitive* primitive);
  // Whether its children are in the tree now / were ever made.
  virtual int isExpanded(GenericPrimitive* primitive);
  virtual int wasExpanded(GenericPrimitive* primitive);
  // A ray tested the primitive.
  virtual void touchPrimitive(int threadIndex, GenericPrimitive* primitive);
  // Whether touchPrimitive does anything (a policy that raises at a touch):
  // a raycaster may spare itself the calls otherwise.
  bool countsTouches() const { return policy.throwAtTouch > 0; }
  // Pins a tracked primitive, expanding it first when it is not expanded;
  // anything else (a plain geometry source) is ignored.
  virtual void acquirePrimitive(int threadIndex, GeometryGenerator* primitive, RayRecord* ray = nullptr);
  // Gives back one pin that acquirePrimitive or pinFoundOwner took.
  virtual void releasePrimitive(int threadIndex, void* primitive, int flags);
  // Pins the owner of a hit that a query, still inside, found among the
  // owner's children: the owner is expanded and no collapse can come before
  // the query ends, so the pin goes on the thread's slot without the lock
  // (nothing is expanded; an owner that is not tracked is never collapsed
  // anyway). Given back through releasePrimitive.
  void pinFoundOwner(int threadIndex, GeometryGenerator* owner);
  // A raycaster's own memory use, and where it keeps its report.
  virtual void reportMemory(int64_t bytes, int64_t* slot);
  // Bracket of a thread's outermost ray-server query.
  virtual void enterThread(int threadIndex);
  virtual void leaveThread(int threadIndex);

  // Shading holds for threads 0 .. threadCount - 1 (a thread past them has
  // none). Before any thread opens one.
  void prepareHolds(int threadCount);
  // Called on the thread itself. openHold and keepHit take no lock; closeHold
  // takes one when it has pins to give back.
  void openHold(int threadIndex);
  // True when the thread's hold is open and now keeps the pin `primitive`
  // took (acquirePrimitive); false when the caller is to release it.
  bool keepHit(int threadIndex, void* primitive);
  void closeHold(int threadIndex);

  // Collapses every expanded primitive that no ray holds. No thread may be
  // inside a ray-server query.
  void collapseAll();
  // A raycaster is about to drop its tree (the end of a frame): what it
  // expanded is collapsed while the tree still stands, and its primitives
  // are forgotten, so that the next build expands them anew. No thread may
  // be inside a ray-server query.
  virtual void forgetRaycaster(int threadIndex, DynamicRaycasterBase* raycaster);

  int64_t getExpansions() const;
  int64_t getCollapses() const;
  int getExpandedCount() const;
  // Bytes the expanded children take, as their primitives reported them.
  int64_t getExpandedBytes() const;
  // The books of what expansions answered less what collapses answered:
  // their current sum (0 once everything collapsed) and its peak.
  int64_t getBytesLeft() const;
  int64_t getPeakBytes() const;
  int64_t getReportedBytes() const;
  int getTrackedCount() const;
  // Whether the one-time TreeModifiedException was raised.
  bool hasThrown() const { return thrown.load(); }

private:
  // The manager's lock: the framework's critical section, which tries before
  // it blocks. What still takes it (the tracking of each child an expansion
  // inserts, the pins of owners a query expands, the threads past the slots)
  // holds it briefly, and a system wait on each of those calls would cost
  // render threads more than the work under it.
  struct Lock {
    CriticalSection section;
    void lock() { section.enter(); }
    void unlock() { section.leave(); }
  };
  struct Entry {
    DynamicRaycasterBase* raycaster = nullptr;
    bool expanded = false, everExpanded = false, expanding = false;
    int pins = 0;
    int64_t bytes = 0;
    uint64_t expansionSerial = 0;
    // The tracked primitive that owns this one, and this one's expanded
    // tracked children.
    GeometryGenerator* parent = nullptr;
    std::unordered_set<GeometryGenerator*> expandedChildren;
  };
  // Whether the policy wants expansions collapsed now (lock held).
  bool overBudget() const;
  // Mirrors overBudget for the bracket's test without the lock (lock held,
  // after every change of the expanded count or bytes).
  void noteBudget() { budgetExceeded.store(overBudget()); }
  // Takes one pin of `primitive` off the thread's slot; false when the slot
  // holds none (or the thread has no slot).
  bool unpinFromSlot(int threadIndex, void* primitive);
  // Every primitive the slots pin now, sorted (lock held, no thread inside:
  // slots only lose pins meanwhile).
  std::vector<void*> slotPins() const;
  // Takes every pin of the primitives (sorted) off the slots: they are
  // forgotten.
  void dropSlotPins(const std::vector<void*>& sorted);
  // Collapses, oldest expansion first (a primitive only once its expanded
  // descendants went), until at most `keep` are expanded and (unless all
  // go) the policy is met. Called with the lock held and no thread inside;
  // drops it while collapsing.
  void collapseDown(std::unique_lock<Lock>& lock, int keep, int threadIndex);
  // Whether any child of e is expanded; forgets the ones that are not.
  bool hasExpandedChildren(Entry& e);
  // Collapses the expanded descendants of `primitive`, deepest first, then
  // the primitive itself, whatever holds them (the end of a frame).
  void collapseTree(std::unique_lock<Lock>& lock, GeometryGenerator* primitive, int threadIndex);
  // Collapses one expanded primitive and books what it answers. Lock held,
  // dropped while the primitive collapses.
  void collapseOne(std::unique_lock<Lock>& lock, GeometryGenerator* primitive, int threadIndex);
  // Takes a primitive off its parent's expanded children (lock held).
  void leaveParent(GeometryGenerator* primitive, const Entry& e);
  // Waits until ready() holds, with the lock held on entry and on each test.
  // Every change that a waiter may wait for sets `changed`; a waiter clears
  // it under the lock before it sleeps, and sleeps in short rounds, since
  // another waiter's clearing may come between a set and its wake-up.
  template <class Ready>
  void waitUntil(std::unique_lock<Lock>& lock, Ready ready) {
    while (!ready()) {
      changed.reset();
      lock.unlock();
      changed.wait(waitRoundMilliseconds);
      lock.lock();
    }
  }
  static constexpr int waitRoundMilliseconds = 1;

  // One thread's shading hold, on a cache line of its own; only its thread
  // touches it.
  struct alignas(64) Hold {
    bool open = false;
    std::vector<void*> kept;
  };

  // One thread's queries inside and pins of found owners, on a cache line
  // of its own: its thread counts itself and adds and removes its pins (under
  // the slot's lock), a collapse reads them.
  struct alignas(64) PinSlot {
    std::atomic<int> inside{0};
    mutable std::mutex lock;
    std::vector<void*> pinned;
  };
  // The thread's slot, counted in slotsUsed; null past the slots.
  PinSlot* slotOf(int threadIndex);
  // The queries inside, over every slot and the threads past them.
  int threadsInside() const;
  static constexpr int pinSlotCount = 64;

  DynamicMemoryPolicy policy;
  std::unique_ptr<PinSlot[]> pinSlots{new PinSlot[pinSlotCount]};
  std::atomic<int> slotsUsed{0};  // slots below this were ever used
  std::unique_ptr<Hold[]> holds;
  int holdCount = 0;
  mutable Lock mutex;
  Event changed{true};  // set at every change a waiter may wait for
  std::unordered_map<GeometryGenerator*, Entry> entries;
  std::deque<std::pair<GeometryGenerator*, uint64_t>> expansionOrder;
  uint64_t nextSerial = 1;
  // Threads inside a query, and whether a collapse is due or running: read
  // without the lock by the bracket, collapsing and budgetExceeded written
  // under it.
  std::atomic<int> insidePastSlots{0};
  std::atomic<bool> collapsing{false};
  std::atomic<bool> budgetExceeded{false};
  int expandedCount = 0;
  int64_t expandedBytes = 0;
  int64_t expansions = 0, collapses = 0;
  int64_t reportedBytes = 0;
  int64_t bookedBytes = 0, peakBytes = 0;
  std::atomic<int> touches{0};
  std::atomic<bool> thrown{false};
};

}  // namespace TUtils
