// Elements of one fixed size handed out from 64 KB pages. Each element is
// preceded by a 2-byte offset back to its page start, so free() needs no pool
// argument; a page whose last element is freed goes back to the heap at once.
// The pool never constructs or destroys what it hands out.
//
// Slots are rounded up to a multiple of 8 bytes and the first slot starts so
// that every element (slot start + 2) is 8-byte aligned: elements may hold
// pointers and doubles. A locked pool may be used from any thread.
#pragma once
#include "framework/base/CriticalSection.h"

#include <cstddef>
#include <cstdint>

namespace TUtils {

class FixedBlockPool {
public:
  static constexpr int pageSize = 65536;
  static constexpr int headerSize = 56;
  // Slot 0 starts here, so that slot start + 2 is a multiple of 8.
  static constexpr int firstSlotOffset = 62;

  FixedBlockPool(int elementSize, int locked);
  ~FixedBlockPool();
  FixedBlockPool(const FixedBlockPool&) = delete;
  FixedBlockPool& operator=(const FixedBlockPool&) = delete;

  void* allocate();
  // Returns an element of any pool; null is ignored.
  static void free(void* element);

  int getSlotSize() const { return slotSize; }
  int getPageCount() const { return pageCount; }
  // Elements one page holds.
  int getCapacity() const { return capacityFor(slotSize); }
  static int slotSizeFor(int elementSize) { return (elementSize + 2 + 7) & ~7; }
  static int capacityFor(int slotSize) { return (pageSize - firstSlotOffset) / slotSize; }

private:
  struct Page {
    int32_t capacity;
    int32_t used;
    int32_t freeChain;  // first returned slot, -1 when none
    int32_t watermark;  // slots ever taken from the unused tail
    Page* prevPage;
    Page* nextPage;
    Page* prevRoom;
    Page* nextRoom;
    FixedBlockPool* owner;
  };
  static_assert(sizeof(Page) == headerSize, "the page header is 56 bytes");

  static char* slotAt(Page* page, int index) {
    return reinterpret_cast<char*>(page) + firstSlotOffset + size_t(index) * size_t(page->owner->slotSize);
  }
  void unlinkRoom(Page* page);
  void releaseEmptyPage(Page* page);
  void freeLocked(Page* page, char* slot);

  int slotSize;
  Page* firstPage = nullptr;
  Page* pageWithRoom = nullptr;
  int locked;
  CriticalSection lock;
  int pageCount = 0;
};

}  // namespace TUtils
