/*
 * Hands out equal-sized elements, first from the list of returned ones, then from the unused end
 * of the newest chunk, and asks the heap only when both are spent. Returned elements are reused
 * last in, first out. freeChunks does not lock, so reset takes the lock before calling it.
 */
#include "geometry/hair/ChunkPool.h"

#include <cstdlib>
#include <new>

namespace TUtils {

void ChunkPool::freeChunks() {
  while (chunks) {
    Chunk* next = chunks->next;
    std::free(chunks);
    chunks = next;
  }
  // The list's links lie inside the chunks just freed, so the list has to be emptied with them.
  freeList = nullptr;
}

void ChunkPool::reset(size_t size, int elementsPerChunk) {
  CriticalSectionGuard guard(lock);
  freeChunks();
  // Room for the free list's link, and 16-byte steps.
  elementSize = size == 0 ? 0 : (size < sizeof(void*) ? sizeof(void*) : (size + 15) & ~size_t(15));
  perChunk = elementsPerChunk > 0 ? elementsPerChunk : 1;
}

void* ChunkPool::allocate() {
  CriticalSectionGuard guard(lock);
  if (elementSize == 0) return nullptr;
  if (freeList) {
    void* e = freeList;
    freeList = *static_cast<void**>(e);
    return e;
  }
  // Only the newest chunk can have unused elements, because another is added only once it is full.
  if (!chunks || chunks->used == size_t(perChunk)) {
    auto* c = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + size_t(perChunk) * elementSize));
    if (!c) return nullptr;
    c->next = chunks;
    c->used = 0;
    chunks = c;
  }
  return reinterpret_cast<char*>(chunks + 1) + chunks->used++ * elementSize;
}

void ChunkPool::free(void* element) {
  if (!element) return;
  CriticalSectionGuard guard(lock);
  *static_cast<void**>(element) = freeList;
  freeList = element;
}

int ChunkPool::getChunkCount() const {
  CriticalSectionGuard guard(lock);
  int n = 0;
  for (Chunk* c = chunks; c; c = c->next) n++;
  return n;
}

}  // namespace TUtils
