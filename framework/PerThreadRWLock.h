// A reader/writer lock with one slot per render thread, for data that the
// render threads read at every shading point and seldom add to (a cache
// of parsed texts). A reader touches only its own thread's slot, so readers
// never contend with each other; a writer takes the writer lock and then
// every other thread's slot once that slot's readers have drained, in
// index order, and holds them until it unlocks. A thread holding a read
// lock may take the write lock: its own readers are set aside meanwhile.
//
// init() (render start, one thread) sizes the slots; the lock operations
// take the caller's thread index, which must be below that count
// (hasSlot() says whether it is). Writes nest for the writing thread.
#pragma once
#include "framework/base/CriticalSection.h"

#include <cstddef>

namespace TUtils {

class PerThreadRWLock {
public:
  PerThreadRWLock() = default;
  ~PerThreadRWLock() { freeSlots(); }
  PerThreadRWLock(const PerThreadRWLock&) = delete;
  PerThreadRWLock& operator=(const PerThreadRWLock&) = delete;

  // Drops the old slots and makes n fresh ones (none for n <= 0).
  void init(int n);
  int slotCount() const { return count; }
  bool hasSlot(int thread) const { return thread >= 0 && thread < count; }

  void readLock(int thread);
  void readUnlock(int thread);
  void writeLock(int thread);
  void writeUnlock(int thread);

  // Holds the write lock for a scope, so that a throw (a failed allocation
  // while inserting) never leaves it taken.
  class WriteGuard {
  public:
    WriteGuard(PerThreadRWLock& lock, int thread) : lock(lock), thread(thread) { lock.writeLock(thread); }
    ~WriteGuard() { lock.writeUnlock(thread); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

  private:
    PerThreadRWLock& lock;
    int thread;
  };

  static constexpr size_t slotBytes = 64;
  static constexpr size_t slotAlignment = 128;

private:
  struct alignas(slotBytes) ThreadLockSlot {
    CriticalSection lock;
    int readers = 0;
    int savedReaders = 0;  // the writer's own readers while it writes
  };
  static_assert(sizeof(ThreadLockSlot) == slotBytes, "a slot fills one 64-byte line");

  void freeSlots();

  CriticalSection writer;
  int nesting = 0;
  int writingThread = -1;
  int count = 0;
  ThreadLockSlot* slots = nullptr;
};

}  // namespace TUtils
