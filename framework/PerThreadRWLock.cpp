/*
 * Lets readers register in their own thread's slot and makes a writer hold the writer lock plus
 * all the other slots. Slot locks are held only briefly by readers, but from writeLock to the
 * outermost writeUnlock by a writer, which is what stops new readers.
 */
#include "framework/PerThreadRWLock.h"

#include "framework/base/MemoryDiagnostics.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace TUtils {

namespace {

// Room in front of the slots for the block's start, and for the alignment.
constexpr size_t blockSlack = 256;

}  // namespace

void PerThreadRWLock::freeSlots() {
  if (!slots) return;
  for (int i = 0; i < count; i++) slots[i].~ThreadLockSlot();
  void* block;
  // init() stored the malloc address in the bytes just before the slots; free() needs that one,
  // not the aligned address.
  std::memcpy(&block, reinterpret_cast<char*>(slots) - sizeof(void*), sizeof(void*));
  std::free(block);
  slots = nullptr;
  count = 0;
}

void PerThreadRWLock::init(int n) {
  freeSlots();
  if (n <= 0) return;
  char* block = static_cast<char*>(checkedMalloc(size_t(n) * slotBytes + blockSlack));
  // The first 128-byte boundary that leaves room for the block's start.
  uintptr_t at = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
  // With 8-byte pointers, a block at 1008 gives 1016, which rounds up to 1024.
  at = (at + slotAlignment - 1) & ~uintptr_t(slotAlignment - 1);
  char* array = reinterpret_cast<char*>(at);
  std::memcpy(array - sizeof(void*), &block, sizeof(void*));
  slots = reinterpret_cast<ThreadLockSlot*>(array);
  for (int i = 0; i < n; i++) new (&slots[i]) ThreadLockSlot();
  count = n;
}

void PerThreadRWLock::readLock(int thread) {
  ThreadLockSlot& s = slots[thread];
  s.lock.enter();
  s.readers++;
  s.lock.leave();
}

void PerThreadRWLock::readUnlock(int thread) {
  ThreadLockSlot& s = slots[thread];
  s.lock.enter();
  s.readers--;
  s.lock.leave();
}

void PerThreadRWLock::writeLock(int thread) {
  ThreadLockSlot& own = slots[thread];
  own.lock.enter();
  const int ownReaders = own.readers;
  // Cleared before waiting for the writer lock: two readers that both want to write would
  // otherwise wait for each other's count forever. Another writer may get in first, so earlier
  // reads may be stale.
  own.readers = 0;
  own.lock.leave();
  writer.enter();
  if (writingThread == thread) {
    nesting++;
    return;
  }
  own.savedReaders = ownReaders;
  for (int j = 0; j < count; j++) {
    if (j == thread) continue;
    for (;;) {
      slots[j].lock.enter();
      if (slots[j].readers == 0) break;  // held until writeUnlock
      // The reader needs this lock in readUnlock to bring its count down.
      slots[j].lock.leave();
      std::this_thread::yield();
    }
  }
  nesting++;
  writingThread = thread;
}

void PerThreadRWLock::writeUnlock(int thread) {
  if (--nesting == 0) {
    writingThread = -1;
    ThreadLockSlot& own = slots[thread];
    own.lock.enter();
    own.readers = own.savedReaders;
    own.lock.leave();
    for (int j = 0; j < count; j++)
      if (j != thread) slots[j].lock.leave();
  }
  writer.leave();
}

}  // namespace TUtils
