/*
 * Hands out equal slots from heap pages that are kept on two lists: every page, and those that
 * still have room. Allocation takes from the first page with room, reusing returned slots before
 * untouched ones, and a page leaves the room list while it is full. Freeing finds the page through
 * the offset stored before the element, and the pool through the page.
 */
#include "framework/FixedBlockPool.h"

#include "framework/base/MemoryDiagnostics.h"

#include <cstdlib>
#include <cstring>

namespace TUtils {

static_assert(FixedBlockPool::firstSlotOffset >= FixedBlockPool::headerSize, "slots follow the header");
static_assert((FixedBlockPool::firstSlotOffset + 2) % 8 == 0, "elements start 8-byte aligned");

FixedBlockPool::FixedBlockPool(int elementSize, int locked)
    : slotSize(slotSizeFor(elementSize < 2 ? 2 : elementSize)), locked(locked) {}

// Pages are freed whole, so elements still handed out dangle afterwards.
FixedBlockPool::~FixedBlockPool() {
  if (locked) lock.enter();
  Page* page = firstPage;
  while (page) {
    Page* next = page->nextPage;
    std::free(page);
    page = next;
  }
  firstPage = nullptr;
  pageWithRoom = nullptr;
  pageCount = 0;
  if (locked) lock.leave();
}

void* FixedBlockPool::allocate() {
  if (locked) lock.enter();
  if (!pageWithRoom) {
    Page* page;
    try {
      page = static_cast<Page*>(checkedMalloc(pageSize));
    } catch (...) {
      // The lock is released by hand before the exception passes on, or later callers would block.
      if (locked) lock.leave();
      throw;
    }
    page->capacity = capacityFor(slotSize);
    page->used = 0;
    page->freeChain = -1;
    page->watermark = 0;
    page->owner = this;
    page->prevPage = nullptr;
    page->nextPage = firstPage;
    if (firstPage) firstPage->prevPage = page;
    firstPage = page;
    page->prevRoom = page->nextRoom = nullptr;
    pageWithRoom = page;
    pageCount++;
  }
  Page* page = pageWithRoom;
  char* slot;
  // A page on the room list has used < capacity, so an empty chain means the watermark is still
  // below capacity.
  if (page->freeChain >= 0) {
    slot = slotAt(page, page->freeChain);
    // The chain link overlaps the back offset and is not 4-byte aligned.
    std::memcpy(&page->freeChain, slot, sizeof(int32_t));
  } else {
    slot = slotAt(page, page->watermark++);
  }
  page->used++;
  // Fits 16 bits because slots start inside the 64 KB page. With 24-byte elements slots are 32
  // bytes, so slot 1 stores 94 and its element lies at 96.
  const uint16_t back = uint16_t(slot - reinterpret_cast<char*>(page));
  std::memcpy(slot, &back, sizeof(back));
  if (page->used == page->capacity) unlinkRoom(page);
  if (locked) lock.leave();
  return slot + 2;
}

void FixedBlockPool::unlinkRoom(Page* page) {
  if (page->prevRoom)
    page->prevRoom->nextRoom = page->nextRoom;
  else if (pageWithRoom == page)
    pageWithRoom = page->nextRoom;
  if (page->nextRoom) page->nextRoom->prevRoom = page->prevRoom;
  page->prevRoom = page->nextRoom = nullptr;
}

void FixedBlockPool::releaseEmptyPage(Page* page) {
  unlinkRoom(page);
  if (page->prevPage)
    page->prevPage->nextPage = page->nextPage;
  else
    firstPage = page->nextPage;
  if (page->nextPage) page->nextPage->prevPage = page->prevPage;
  std::free(page);
  pageCount--;
}

void FixedBlockPool::freeLocked(Page* page, char* slot) {
  // A full page is on no room list, so it is relinked before the count drops; releaseEmptyPage can
  // then unlink it even when it holds one slot.
  if (page->used == page->capacity) {
    page->prevRoom = nullptr;
    page->nextRoom = pageWithRoom;
    if (pageWithRoom) pageWithRoom->prevRoom = page;
    pageWithRoom = page;
  }
  const int32_t index = int32_t((slot - (reinterpret_cast<char*>(page) + firstSlotOffset)) / slotSize);
  // Overwrites the back offset, which allocate writes again on reuse.
  std::memcpy(slot, &page->freeChain, sizeof(int32_t));
  page->freeChain = index;
  // The page may be gone after this, so callers must not touch it.
  if (--page->used == 0) releaseEmptyPage(page);
}

void FixedBlockPool::free(void* element) {
  if (!element) return;
  char* slot = static_cast<char*>(element) - 2;
  uint16_t back;
  std::memcpy(&back, slot, sizeof(back));
  Page* page = reinterpret_cast<Page*>(slot - back);
  // The owner never changes while the page lives, and a page lives while it
  // holds this element, so it may be read before taking the lock.
  FixedBlockPool* pool = page->owner;
  if (pool->locked) pool->lock.enter();
  pool->freeLocked(page, slot);
  if (pool->locked) pool->lock.leave();
}

}  // namespace TUtils
