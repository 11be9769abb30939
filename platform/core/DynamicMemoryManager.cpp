#include "platform/core/DynamicMemoryManager.h"

#include <algorithm>
#include <vector>

namespace NDTree {
TreeModifiedException::~TreeModifiedException() = default;
}  // namespace NDTree

namespace TUtils {

DynamicRaycasterBase::~DynamicRaycasterBase() = default;
PrimitiveExpander::~PrimitiveExpander() = default;

DynamicMemoryManager::DynamicMemoryManager(DynamicMemoryPolicy p) : policy(p) {}
DynamicMemoryManager::~DynamicMemoryManager() = default;

void DynamicMemoryManager::trackPrimitive(int, GenericPrimitive* primitive, DynamicRaycasterBase* raycaster) {
  if (!primitive || !primitive->expansionLink) return;
  std::lock_guard<Lock> guard(mutex);
  Entry& e = entries[primitive];
  e.raycaster = raycaster;
  GeometryGenerator* owner = primitive->owner;
  e.parent = owner && owner != primitive && entries.count(owner) ? owner : nullptr;
}

void DynamicMemoryManager::forgetPrimitive(int, GenericPrimitive* primitive) {
  if (!primitive || !primitive->expansionLink) return;
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(primitive);
  if (it == entries.end() || it->second.expanding) return;
  if (it->second.expanded) {
    expandedCount--;
    expandedBytes -= it->second.bytes;
    // Dropped without a collapse through here: its books close with what
    // its expansion answered.
    bookedBytes -= it->second.bytes;
    leaveParent(it->first, it->second);
  }
  for (GeometryGenerator* child : it->second.expandedChildren) {
    auto c = entries.find(child);
    if (c != entries.end()) c->second.parent = nullptr;
  }
  entries.erase(it);
}

int DynamicMemoryManager::isExpanded(GenericPrimitive* primitive) {
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(primitive);
  return it != entries.end() && it->second.expanded ? 1 : 0;
}

int DynamicMemoryManager::wasExpanded(GenericPrimitive* primitive) {
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(primitive);
  return it != entries.end() && it->second.everExpanded ? 1 : 0;
}

void DynamicMemoryManager::touchPrimitive(int, GenericPrimitive*) {
  if (policy.throwAtTouch <= 0 || thrown.load(std::memory_order_relaxed)) return;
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
    return it == entries.end() || !it->second.expanding;
  });
  if (it == entries.end()) return;
  Entry& e = it->second;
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
  f.expansionSerial = nextSerial++;
  expansionOrder.emplace_back(primitive, f.expansionSerial);
  expandedCount++;
  expandedBytes += bytes;
  bookedBytes += bytes;
  peakBytes = std::max(peakBytes, bookedBytes);
  expansions++;
  if (f.parent) {
    auto p = entries.find(f.parent);
    if (p != entries.end()) p->second.expandedChildren.insert(primitive);
  }
  changed.set();
}

void DynamicMemoryManager::releasePrimitive(int, void* primitive, int) {
  if (!primitive) return;
  std::lock_guard<Lock> guard(mutex);
  auto it = entries.find(static_cast<GeometryGenerator*>(primitive));
  if (it != entries.end() && it->second.pins > 0) it->second.pins--;
}

void DynamicMemoryManager::prepareHolds(int threadCount) {
  holdCount = std::max(0, threadCount);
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

void DynamicMemoryManager::closeHold(int threadIndex) {
  if (threadIndex < 0 || threadIndex >= holdCount) return;
  Hold& h = holds[threadIndex];
  h.open = false;
  if (h.kept.empty()) return;
  {
    std::lock_guard<Lock> guard(mutex);
    for (void* p : h.kept) {
      auto it = entries.find(static_cast<GeometryGenerator*>(p));
      if (it != entries.end() && it->second.pins > 0) it->second.pins--;
    }
  }
  h.kept.clear();
}

void DynamicMemoryManager::reportMemory(int64_t bytes, int64_t* slot) {
  std::lock_guard<Lock> guard(mutex);
  if (slot) {
    reportedBytes += bytes - *slot;
    *slot = bytes;
  }
}

// A collapser sets `collapsing` and then waits for `inside` to reach 0; an
// entering thread counts itself in and then reads `collapsing` (both
// sequentially consistent), so at least one of the two sees the other.
void DynamicMemoryManager::enterThread(int) {
  inside.fetch_add(1);
  if (!collapsing.load()) return;
  // A collapse is due or under way: step back out and wait for its end.
  std::unique_lock<Lock> lock(mutex);
  inside.fetch_sub(1);
  changed.set();
  waitUntil(lock, [&] { return !collapsing.load(); });
  inside.fetch_add(1);
}

void DynamicMemoryManager::leaveThread(int threadIndex) {
  if (!overBudget()) {
    // Nothing to collapse: a collapser waiting for the last one out is woken.
    if (inside.fetch_sub(1) == 1 && collapsing.load()) {
      std::lock_guard<Lock> guard(mutex);
      changed.set();
    }
    return;
  }
  std::unique_lock<Lock> lock(mutex);
  inside.fetch_sub(1);
  if (!overBudget() || collapsing) {
    if (inside.load() == 0) changed.set();
    return;
  }
  collapsing = true;
  waitUntil(lock, [&] { return inside.load() == 0; });
  collapseDown(lock, policy.maxExpanded < 0 ? expandedCount.load() : policy.maxExpanded, threadIndex);
  collapsing = false;
  changed.set();
}

void DynamicMemoryManager::collapseAll() {
  std::unique_lock<Lock> lock(mutex);
  waitUntil(lock, [&] { return !collapsing.load(); });
  collapsing = true;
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
        collapsing = false;
        changed.set();
        throw;
      }
    }
  }
  for (auto it = entries.begin(); it != entries.end();)
    it = it->second.raycaster == raycaster ? entries.erase(it) : std::next(it);
  collapsing = false;
  changed.set();
}

bool DynamicMemoryManager::overBudget() const {
  return (policy.maxExpanded >= 0 && expandedCount > policy.maxExpanded) ||
         (policy.maxBytes >= 0 && expandedBytes > policy.maxBytes && expandedCount > 1);
}

void DynamicMemoryManager::collapseDown(std::unique_lock<Lock>& lock, int keep, int threadIndex) {
  auto due = [&] { return expandedCount > keep || (keep > 0 && overBudget()); };
  while (due()) {
    // The oldest expansion that no ray holds and whose own children are all
    // collapsed: a primitive goes after its descendants, deepest first.
    GeometryGenerator* victim = nullptr;
    for (auto it = expansionOrder.begin(); it != expansionOrder.end();) {
      auto e = entries.find(it->first);
      // Stale: collapsed or forgotten since.
      if (e == entries.end() || !e->second.expanded || e->second.expansionSerial != it->second) {
        it = expansionOrder.erase(it);
        continue;
      }
      if (e->second.pins == 0 && !e->second.expanding && !hasExpandedChildren(e->second)) {
        victim = it->first;
        expansionOrder.erase(it);
        break;
      }
      ++it;
    }
    if (!victim) return;
    collapseOne(lock, victim, threadIndex);
  }
}

bool DynamicMemoryManager::hasExpandedChildren(Entry& e) {
  for (auto it = e.expandedChildren.begin(); it != e.expandedChildren.end();) {
    auto c = entries.find(*it);
    if (c != entries.end() && c->second.expanded) return true;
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
  e.expanding = true;
  expandedCount--;
  expandedBytes -= e.bytes;
  e.bytes = 0;
  leaveParent(primitive, e);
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
  bookedBytes -= freed;
  collapses++;
}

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
