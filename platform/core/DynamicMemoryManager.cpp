/*
 * Keeps a table of expandable primitives and decides when their children are made and when they
 * are dropped. A primitive is tracked first, then acquired, which pins it and expands it if
 * needed, and later released. Pins live in two places, a count in the table under the manager's
 * lock and a list on each thread's slot, and a collapse respects both except when a whole
 * raycaster is forgotten. Threads count themselves in and out around queries, and the last part of
 * a query that finds the budget exceeded waits for the others and collapses the oldest expansions.
 * Counters, flags and the expansion order change together under the lock.
 */
#include "platform/core/DynamicMemoryManager.h"

#include <algorithm>
#include <vector>

namespace NDTree {
// Defined out of line, which on the common C++ ABIs gives the class one home for its virtual table
// and type information, so a throw and a catch in different libraries agree on the type.
TreeModifiedException::~TreeModifiedException() = default;
}  // namespace NDTree

namespace TUtils {

DynamicRaycasterBase::~DynamicRaycasterBase() = default;
PrimitiveExpander::~PrimitiveExpander() = default;

DynamicMemoryManager::DynamicMemoryManager(DynamicMemoryPolicy p) : policy(p) {}
DynamicMemoryManager::~DynamicMemoryManager() = default;

// Primitives without an expansionLink get no entry, and that is how the other methods come to
// ignore them. Tracking a primitive again renews its raycaster and parent but leaves its pins and
// expansion state as they were.
void DynamicMemoryManager::trackPrimitive(int, GenericPrimitive* primitive, DynamicRaycasterBase* raycaster) {
  if (!primitive || !primitive->expansionLink) return;
  std::lock_guard<Lock> guard(mutex);
  Entry& e = entries[primitive];
  e.raycaster = raycaster;
  GeometryGenerator* owner = primitive->owner;
  // The parent is recorded only if the owner already has an entry, so an owner has to be tracked
  // before its children for the deepest-first order to see the link.
  e.parent = owner && owner != primitive && entries.count(owner) ? owner : nullptr;
}

void DynamicMemoryManager::forgetPrimitive(int, GenericPrimitive* primitive) {
  if (!primitive || !primitive->expansionLink) return;
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(primitive);
  // An entry in the middle of an expansion or collapse stays, because the thread doing that work
  // looks it up again once it has the lock back.
  if (it == entries.end() || it->second.expanding) return;
  if (it->second.expanded) {
    expandedCount--;
    expandedBytes -= it->second.bytes;
    // Dropped without a collapse through here: its books close with what
    // its expansion answered.
    bookedBytes -= it->second.bytes;
    leaveParent(it->first, it->second);
    noteBudget();
  }
  // The children outlive this entry, so their parent links are cut; otherwise a later primitive at
  // the same address would be taken for their parent.
  for (GeometryGenerator* child : it->second.expandedChildren) {
    auto c = entries.find(child);
    if (c != entries.end()) c->second.parent = nullptr;
  }
  entries.erase(it);
  // Its pins go with it, as they went with its record.
  dropSlotPins({primitive});
}

// Answers 0 while the children are still being made, since the flag is set only after the
// expansion has returned.
int DynamicMemoryManager::isExpanded(GenericPrimitive* primitive) {
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(primitive);
  return it != entries.end() && it->second.expanded ? 1 : 0;
}

// The flag behind this survives a collapse and ends only when the entry is forgotten.
int DynamicMemoryManager::wasExpanded(GenericPrimitive* primitive) {
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(primitive);
  return it != entries.end() && it->second.everExpanded ? 1 : 0;
}

void DynamicMemoryManager::touchPrimitive(int, GenericPrimitive*) {
  if (policy.throwAtTouch <= 0 || thrown.load(std::memory_order_relaxed)) return;
  // fetch_add gives each touch its own number, so just one thread can hit the chosen one. With
  // throwAtTouch at 3, the third touch gets 2 back, 2 + 1 equals 3, and it raises.
  if (touches.fetch_add(1, std::memory_order_relaxed) + 1 == policy.throwAtTouch) {
    thrown.store(true);
    throw NDTree::TreeModifiedException();
  }
}

void DynamicMemoryManager::acquirePrimitive(int threadIndex, GeometryGenerator* primitive, RayRecord*) {
  if (!primitive) return;
  std::unique_lock<Lock> lock(mutex);
  auto it = entries.find(primitive);
  if (it == entries.end()) return;
  // Another thread may be making the children: wait for them (no tree lock
  // is held by the caller here).
  waitUntil(lock, [&] {
    it = entries.find(primitive);
    // The same flag marks a collapse in progress, so this also waits until a collapse has finished
    // and then expands afresh. The entry is looked up on each test because it may have been erased
    // while the lock was dropped.
    return it == entries.end() || !it->second.expanding;
  });
  if (it == entries.end()) return;
  Entry& e = it->second;
  // The pin is counted before the lock is dropped, so the primitive is already held when its
  // expansion completes.
  e.pins++;
  if (e.expanded) return;
  e.expanding = true;
  DynamicRaycasterBase* raycaster = e.raycaster;
  auto* expander = static_cast<PrimitiveExpander*>(static_cast<GenericPrimitive*>(primitive)->expansionLink);
  lock.unlock();
  int64_t bytes = 0;
  try {
    bytes = expander->expand(threadIndex, raycaster);
  } catch (...) {
    lock.lock();
    // A failed expansion gives its pin back and clears the flag, so that a waiting thread wakes,
    // finds the primitive unexpanded and tries the expansion itself.
    Entry& f = entries[primitive];
    f.expanding = false;
    f.pins--;
    changed.set();
    throw;
  }
  lock.lock();
  Entry& f = entries[primitive];
  f.expanding = false;
  f.expanded = f.everExpanded = true;
  f.bytes = bytes;
  // The serial ties this expansion to its record in expansionOrder. A primitive expanded twice has
  // two records there, and only the one whose serial matches the entry counts.
  f.expansionSerial = nextSerial++;
  expansionOrder.emplace_back(primitive, f.expansionSerial);
  expandedCount++;
  expandedBytes += bytes;
  bookedBytes += bytes;
  peakBytes = std::max(peakBytes, bookedBytes);
  expansions++;
  noteBudget();
  // Registers with the parent only now that the children exist; from here on collapseDown passes
  // over the parent until this primitive has collapsed.
  if (f.parent) {
    auto p = entries.find(f.parent);
    if (p != entries.end()) p->second.expandedChildren.insert(primitive);
  }
  changed.set();
}

DynamicMemoryManager::PinSlot* DynamicMemoryManager::slotOf(int threadIndex) {
  if (threadIndex < 0 || threadIndex >= pinSlotCount) return nullptr;
  // Raises slotsUsed to cover this thread and never lowers it; a failed exchange reloads the value
  // and tests again. If it is 2, thread 5 makes it 6, and thread 3 then finds 6 and changes
  // nothing. Scans over the slots stop at this number.
  for (int used = slotsUsed.load(std::memory_order_relaxed); used <= threadIndex;)
    if (slotsUsed.compare_exchange_weak(used, threadIndex + 1)) break;
  return &pinSlots[threadIndex];
}

int DynamicMemoryManager::threadsInside() const {
  int n = insidePastSlots.load();
  for (int t = 0, used = slotsUsed.load(); t < used; t++) n += pinSlots[t].inside.load();
  return n;
}

void DynamicMemoryManager::pinFoundOwner(int threadIndex, GeometryGenerator* owner) {
  if (!owner) return;
  PinSlot* slot = slotOf(threadIndex);
  if (!slot) {
    // Without a slot the pin is counted in the table instead, and releasePrimitive finds it there.
    acquirePrimitive(threadIndex, owner);
    return;
  }
  std::lock_guard<std::mutex> guard(slot->lock);
  slot->pinned.push_back(owner);
}

// Takes off a single pin, so a primitive pinned twice needs two releases. The search runs from the
// back, where the latest pins were added, and the last element fills the gap because the order of
// pins has no meaning.
bool DynamicMemoryManager::unpinFromSlot(int threadIndex, void* primitive) {
  if (threadIndex < 0 || threadIndex >= pinSlotCount) return false;
  PinSlot& slot = pinSlots[threadIndex];
  std::lock_guard<std::mutex> guard(slot.lock);
  for (size_t i = slot.pinned.size(); i-- > 0;)
    if (slot.pinned[i] == primitive) {
      slot.pinned[i] = slot.pinned.back();
      slot.pinned.pop_back();
      return true;
    }
  return false;
}

// The list must be sorted for the binary search. Callers hold the manager's lock while this takes
// the slot locks; nothing here takes them in the opposite order, and a change that did could
// deadlock.
void DynamicMemoryManager::dropSlotPins(const std::vector<void*>& sorted) {
  for (int t = 0, used = slotsUsed.load(); t < used && !sorted.empty(); t++) {
    std::lock_guard<std::mutex> guard(pinSlots[t].lock);
    std::erase_if(pinSlots[t].pinned, [&](void* p) { return std::binary_search(sorted.begin(), sorted.end(), p); });
  }
}

std::vector<void*> DynamicMemoryManager::slotPins() const {
  std::vector<void*> all;
  const int used = slotsUsed.load();
  for (int t = 0; t < used; t++) {
    std::lock_guard<std::mutex> guard(pinSlots[t].lock);
    all.insert(all.end(), pinSlots[t].pinned.begin(), pinSlots[t].pinned.end());
  }
  // A primitive pinned several times appears several times, which the binary search in
  // collapseDown does not mind.
  std::sort(all.begin(), all.end());
  return all;
}

void DynamicMemoryManager::releasePrimitive(int threadIndex, void* primitive, int) {
  if (!primitive) return;
  // The slot is tried first because it needs no manager lock. A caller need not know which way its
  // pin was taken; a primitive with no pin in either place is left alone.
  if (unpinFromSlot(threadIndex, primitive)) return;
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(static_cast<GeometryGenerator*>(primitive));
  if (it != entries.end() && it->second.pins > 0) it->second.pins--;
}

void DynamicMemoryManager::prepareHolds(int threadCount) {
  holdCount = std::max(0, threadCount);
  // With no threads the array is null, and holdCount at 0 keeps the other hold methods from
  // indexing it.
  holds.reset(holdCount ? new Hold[size_t(holdCount)] : nullptr);
}

void DynamicMemoryManager::openHold(int threadIndex) {
  if (threadIndex >= 0 && threadIndex < holdCount) holds[threadIndex].open = true;
}

bool DynamicMemoryManager::keepHit(int threadIndex, void* primitive) {
  if (!primitive || threadIndex < 0 || threadIndex >= holdCount || !holds[threadIndex].open) return false;
  holds[threadIndex].kept.push_back(primitive);
  return true;
}

// Each kept record stands for one pin, so a primitive kept twice is given back twice. The erase
// runs its test once per record, and the test itself takes the pin off the slot; what remains was
// counted in the table.
void DynamicMemoryManager::closeHold(int threadIndex) {
  if (threadIndex < 0 || threadIndex >= holdCount) return;
  Hold& h = holds[threadIndex];
  h.open = false;
  if (h.kept.empty()) return;
  // Pins on the thread's slot go back there; the rest under the lock.
  std::erase_if(h.kept, [&](void* p) { return unpinFromSlot(threadIndex, p); });
  if (!h.kept.empty()) {
    std::lock_guard<Lock> guard(mutex);
    for (void* p : h.kept) {
      auto it = entries.find(static_cast<GeometryGenerator*>(p));
      if (it != entries.end() && it->second.pins > 0) it->second.pins--;
    }
  }
  // Clearing keeps the vector's capacity, so the next hold on this thread seldom has to allocate.
  h.kept.clear();
}

void DynamicMemoryManager::reportMemory(int64_t bytes, int64_t* slot) {
  std::lock_guard<Lock> guard(mutex);
  // Only the change since the last report is added, and the slot remembers that report. A
  // raycaster reporting 100 and then 70 adds 100, then takes off 30, leaving 70. A new slot
  // therefore has to start at 0.
  if (slot) {
    reportedBytes += bytes - *slot;
    *slot = bytes;
  }
}

// A collapse sets `collapsing` (under the lock) before it reads the
// counters; a thread counts itself in before it reads `collapsing`. Both in
// one total order: either the collapse sees the thread inside and waits for
// it, or the thread sees the collapse and steps back out to wait under the
// lock.
void DynamicMemoryManager::enterThread(int threadIndex) {
  PinSlot* slot = slotOf(threadIndex);
  std::atomic<int>& counter = slot ? slot->inside : insidePastSlots;
  counter.fetch_add(1);
  if (!collapsing.load()) return;
  // Stepping out lets the collapse see a count of zero; staying counted while waiting for it would
  // leave both waiting on each other.
  counter.fetch_sub(1);
  changed.set();
  std::unique_lock<Lock> lock(mutex);
  waitUntil(lock, [&] { return !collapsing.load(); });
  // Counted in with the lock still held: collapsing is set only under that lock, so no collapse
  // can begin between the test and this line.
  counter.fetch_add(1);
}

void DynamicMemoryManager::leaveThread(int threadIndex) {
  PinSlot* slot = slotOf(threadIndex);
  std::atomic<int>& counter = slot ? slot->inside : insidePastSlots;
  if (!budgetExceeded.load()) {
    // Nothing to collapse: only a waiting collapse needs to hear of it.
    counter.fetch_sub(1);
    if (collapsing.load()) changed.set();
    return;
  }
  std::unique_lock<Lock> lock(mutex);
  // The thread counts itself out before it may wait for zero threads inside, or it would wait for
  // itself. The budget is then tested again under the lock, as another thread may have collapsed
  // enough meanwhile.
  counter.fetch_sub(1);
  if (!overBudget() || collapsing.load()) {
    if (collapsing.load()) changed.set();
    return;
  }
  collapsing = true;
  waitUntil(lock, [&] { return threadsInside() == 0; });
  // Without a count limit, keep is the present count, so the byte budget alone decides. With 5
  // expanded, 5 > 5 is false and collapseDown goes on only while overBudget holds.
  collapseDown(lock, policy.maxExpanded < 0 ? expandedCount : policy.maxExpanded, threadIndex);
  collapsing = false;
  changed.set();
}

void DynamicMemoryManager::collapseAll() {
  std::unique_lock<Lock> lock(mutex);
  waitUntil(lock, [&] { return !collapsing.load(); });
  collapsing = true;
  // With keep at 0 the budget plays no part: everything unheld goes, whatever the policy allows.
  collapseDown(lock, 0, 0);
  collapsing = false;
  changed.set();
}

void DynamicMemoryManager::forgetRaycaster(int threadIndex, DynamicRaycasterBase* raycaster) {
  std::unique_lock<Lock> lock(mutex);
  waitUntil(lock, [&] { return !collapsing.load(); });
  collapsing = true;
  // One pass gathers the expanded primitives (a scan per collapse would take
  // quadratic time over the many children of nested on-demand geometry);
  // each is looked up again, since collapsing one may have taken others.
  std::vector<GeometryGenerator*> found;
  // Collapsing drops the lock, so passes repeat until one finds nothing expanded for this
  // raycaster.
  for (;;) {
    found.clear();
    for (auto& [p, e] : entries)
      if (e.raycaster == raycaster && e.expanded && !e.expanding) found.push_back(p);
    if (found.empty()) break;
    for (GeometryGenerator* primitive : found) {
      auto it = entries.find(primitive);
      if (it == entries.end() || it->second.raycaster != raycaster || !it->second.expanded || it->second.expanding)
        continue;
      try {
        collapseTree(lock, primitive, threadIndex);
      } catch (...) {
        // Left set, the flag would keep every entering thread waiting.
        collapsing = false;
        changed.set();
        throw;
      }
    }
  }
  std::vector<void*> forgotten;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.raycaster != raycaster) {
      ++it;
      continue;
    }
    forgotten.push_back(it->first);
    it = entries.erase(it);
  }
  // Pins the slots still hold of them go too: a primitive of a later frame
  // may come at the same address.
  std::sort(forgotten.begin(), forgotten.end());
  dropSlotPins(forgotten);
  collapsing = false;
  changed.set();
}

bool DynamicMemoryManager::overBudget() const {
  // A single expansion never breaks the byte limit. With maxBytes at 1000, one of 4000 bytes
  // stays; a second of 10 makes the policy exceeded, and if the first is unheld it goes, leaving
  // 10.
  return (policy.maxExpanded >= 0 && expandedCount > policy.maxExpanded) ||
         (policy.maxBytes >= 0 && expandedBytes > policy.maxBytes && expandedCount > 1);
}

void DynamicMemoryManager::collapseDown(std::unique_lock<Lock>& lock, int keep, int threadIndex) {
  auto due = [&] { return expandedCount > keep || (keep > 0 && overBudget()); };
  // No thread is inside: the slots can only lose pins while this runs.
  const std::vector<void*> pinned = slotPins();
  auto heldOnSlot = [&](GeometryGenerator* p) {
    return std::binary_search(pinned.begin(), pinned.end(), static_cast<void*>(p));
  };
  while (due()) {
    // The oldest expansion that no ray holds and whose own children are all
    // collapsed: a primitive goes after its descendants, deepest first.
    GeometryGenerator* victim = nullptr;
    for (auto it = expansionOrder.begin(); it != expansionOrder.end();) {
      // Records are not removed when a primitive is collapsed by forgetRaycaster or forgotten, so
      // they are weeded out here. The serial also catches an address that has been expanded again
      // since.
      auto e = entries.find(it->first);
      // Stale: collapsed or forgotten since.
      if (e == entries.end() || !e->second.expanded || e->second.expansionSerial != it->second) {
        it = expansionOrder.erase(it);
        continue;
      }
      if (e->second.pins == 0 && !e->second.expanding && !heldOnSlot(it->first) && !hasExpandedChildren(e->second)) {
        victim = it->first;
        expansionOrder.erase(it);
        break;
      }
      ++it;
    }
    // What is left is held or has expanded children. The budget flag stays set, so the next thread
    // to leave a query tries again.
    if (!victim) return;
    collapseOne(lock, victim, threadIndex);
  }
}

bool DynamicMemoryManager::hasExpandedChildren(Entry& e) {
  for (auto it = e.expandedChildren.begin(); it != e.expandedChildren.end();) {
    auto c = entries.find(*it);
    if (c != entries.end() && c->second.expanded) return true;
    // Entries that were collapsed or forgotten are dropped on the way, so after a true answer the
    // first element of the set is an expanded child.
    it = e.expandedChildren.erase(it);
  }
  return false;
}

void DynamicMemoryManager::leaveParent(GeometryGenerator* primitive, const Entry& e) {
  if (!e.parent) return;
  auto p = entries.find(e.parent);
  if (p != entries.end()) p->second.expandedChildren.erase(primitive);
}

void DynamicMemoryManager::collapseTree(std::unique_lock<Lock>& lock, GeometryGenerator* primitive,
                                        int threadIndex) {
  for (;;) {
    auto it = entries.find(primitive);
    if (it == entries.end() || !hasExpandedChildren(it->second)) break;
    // That first element is what hasExpandedChildren just found expanded. Its collapse takes it
    // off the set, so the loop advances; the entry is looked up anew each round because the lock
    // was dropped.
    collapseTree(lock, *it->second.expandedChildren.begin(), threadIndex);
  }
  collapseOne(lock, primitive, threadIndex);
}

void DynamicMemoryManager::collapseOne(std::unique_lock<Lock>& lock, GeometryGenerator* primitive,
                                       int threadIndex) {
  auto it = entries.find(primitive);
  if (it == entries.end() || !it->second.expanded) return;
  Entry& e = it->second;
  e.expanded = false;
  // The books are settled and the entry marked busy before the lock goes, so a thread that wants
  // the primitive meanwhile waits in acquirePrimitive instead of using children that are being
  // removed.
  e.expanding = true;
  expandedCount--;
  expandedBytes -= e.bytes;
  e.bytes = 0;
  leaveParent(primitive, e);
  noteBudget();
  DynamicRaycasterBase* raycaster = e.raycaster;
  auto* expander = static_cast<PrimitiveExpander*>(static_cast<GenericPrimitive*>(primitive)->expansionLink);
  lock.unlock();
  int64_t freed = 0;
  try {
    freed = expander->collapse(threadIndex, raycaster);
  } catch (...) {
    lock.lock();
    if (auto back = entries.find(primitive); back != entries.end()) back->second.expanding = false;
    throw;
  }
  lock.lock();
  if (auto back = entries.find(primitive); back != entries.end()) back->second.expanding = false;
  // expandedBytes fell by what the expansion had answered, this falls by what the collapse
  // answers. If those are 500 and 480, the first is back at 0 while getBytesLeft shows 20.
  bookedBytes -= freed;
  collapses++;
}

// The counters are plain integers written under the lock, so each getter takes it to read a whole,
// current value. Values from two calls need not belong to the same moment.
int64_t DynamicMemoryManager::getExpansions() const {
  std::lock_guard<Lock> guard(mutex);
  return expansions;
}
int64_t DynamicMemoryManager::getCollapses() const {
  std::lock_guard<Lock> guard(mutex);
  return collapses;
}
int64_t DynamicMemoryManager::getBytesLeft() const {
  std::lock_guard<Lock> guard(mutex);
  return bookedBytes;
}
int64_t DynamicMemoryManager::getPeakBytes() const {
  std::lock_guard<Lock> guard(mutex);
  return peakBytes;
}
int DynamicMemoryManager::getExpandedCount() const {
  std::lock_guard<Lock> guard(mutex);
  return expandedCount;
}
int64_t DynamicMemoryManager::getExpandedBytes() const {
  std::lock_guard<Lock> guard(mutex);
  return expandedBytes;
}
int64_t DynamicMemoryManager::getReportedBytes() const {
  std::lock_guard<Lock> guard(mutex);
  return reportedBytes;
}
int DynamicMemoryManager::getTrackedCount() const {
  std::lock_guard<Lock> guard(mutex);
  return int(entries.size());
}

}  // namespace TUtils
