#include "glsl/shadervm/ValueHeap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef SHADERVM_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#define HEAP_UNCHECKED __attribute__((no_sanitize("address")))
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define HEAP_UNCHECKED
#endif

namespace shadervm {

namespace {

constexpr uint32_t kSizeMask = 0x3FFFFFFFu;
constexpr uint32_t kFreeBit = 1u << 30;
constexpr uint32_t kPrevFreeBit = 1u << 31;
constexpr uint32_t kMinBlock = 20;       // header and two links
constexpr uint32_t kArenaHeader = 16;    // u32 total size, padding, previous arena
constexpr uint32_t kEndMarker = 4;       // looks like a used block of size 0

struct Arena {
  uint32_t totalSize;
  uint32_t padding;
  Arena* previous;
};
static_assert(sizeof(Arena) == kArenaHeader);

// Headers and links are unaligned: read and written bytewise. They lie in
// poisoned memory in a sanitizer build, so these accesses go unchecked.
HEAP_UNCHECKED uint32_t header(const uint8_t* b) {
  uint32_t h;
  __builtin_memcpy(&h, b, 4);
  return h;
}
HEAP_UNCHECKED void setHeader(uint8_t* b, uint32_t h) { __builtin_memcpy(b, &h, 4); }
uint32_t blockSize(const uint8_t* b) { return header(b) & kSizeMask; }
HEAP_UNCHECKED uint8_t* loadLink(const uint8_t* at) {
  uint8_t* p;
  __builtin_memcpy(&p, at, sizeof p);
  return p;
}
HEAP_UNCHECKED void storeLink(uint8_t* at, uint8_t* p) { __builtin_memcpy(at, &p, sizeof p); }
uint8_t* nextOf(const uint8_t* b) { return loadLink(b + 4); }
uint8_t* prevOf(const uint8_t* b) { return loadLink(b + blockSize(b) - 8); }
void setNext(uint8_t* b, uint8_t* n) { storeLink(b + 4, n); }
void setPrev(uint8_t* b, uint8_t* p) { storeLink(b + blockSize(b) - 8, p); }

uint64_t roundUp4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

}  // namespace

struct ValueHeap {
  uint32_t flags;
  uint32_t arenaSize;
  Arena* arenas;  // newest first; the last is the first arena, inside this allocation
  uint8_t* rover;

  Arena* firstArena() { return reinterpret_cast<Arena*>(this + 1); }

  // Lays out an arena with one free block of `size` bytes, made the whole free list.
  void initArena(Arena* arena, uint32_t size) {
    arena->totalSize = kArenaHeader + size + kEndMarker;
    arena->previous = arenas;
    arenas = arena;
    uint8_t* block = reinterpret_cast<uint8_t*>(arena) + kArenaHeader;
    setHeader(block, size | kFreeBit);
    setHeader(block + size, kPrevFreeBit);
    setNext(block, block);
    setPrev(block, block);
    rover = block;
    ASAN_POISON_MEMORY_REGION(block, size + kEndMarker);
  }

  uint8_t* firstFit(uint32_t needed) const {
    if (!rover) return nullptr;
    uint8_t* b = rover;
    do {
      if (blockSize(b) >= needed) return b;
      b = nextOf(b);
    } while (b != rover);
    return nullptr;
  }

  void unlink(uint8_t* b) {
    uint8_t* n = nextOf(b);
    uint8_t* p = prevOf(b);
    if (n == b || p == b) {
      rover = nullptr;
      return;
    }
    setNext(p, n);
    setPrev(n, p);
    if (rover == b) rover = n;
  }

  void insertBefore(uint8_t* b, uint8_t* anchor) {
    uint8_t* p = prevOf(anchor);
    setNext(p, b);
    setPrev(b, p);
    setNext(b, anchor);
    setPrev(anchor, b);
  }
};

ValueHeap* heapCreate(uint32_t flags, uint32_t arenaSize) {
  if (arenaSize == 0) return nullptr;
  const uint64_t size = std::max<uint64_t>(kMinBlock, roundUp4(arenaSize));
  if (size > kSizeMask) return nullptr;
  void* memory = std::malloc(sizeof(ValueHeap) + kArenaHeader + size + kEndMarker);
  if (!memory) return nullptr;
  ValueHeap* heap = static_cast<ValueHeap*>(memory);
  heap->flags = flags;
  heap->arenaSize = arenaSize;
  heap->arenas = nullptr;
  heap->initArena(heap->firstArena(), uint32_t(size));
  return heap;
}

void* heapAlloc(ValueHeap* heap, size_t count, size_t size) {
  if (!heap || count == 0 || size == 0 || count > kSizeMask / size) return nullptr;
  const uint64_t n = uint64_t(count) * size;
  const uint64_t redZone = (heap->flags & kHeapRedZones) ? kHeapRedZoneBytes : 0;
  const uint64_t needed64 = std::max<uint64_t>(kMinBlock, roundUp4(n + 4 + redZone));
  if (needed64 > kSizeMask) return nullptr;
  const uint32_t needed = uint32_t(needed64);

  uint8_t* b = heap->firstFit(needed);
  if (!b) {
    if (heap->flags & kHeapNoGrowth) return nullptr;
    // The new arena's block joins the free ring, first in line: the older
    // arenas' free blocks stay in it. Dropping them would lose their memory
    // for the machine's life, and a later free that merges with one would
    // unlink it through stale links into blocks handed out since.
    const uint64_t arenaBlock = std::max<uint64_t>(roundUp4(heap->arenaSize), 5 * uint64_t(needed));
    if (arenaBlock <= kSizeMask) {
      if (void* memory = std::malloc(kArenaHeader + arenaBlock + kEndMarker)) {
        uint8_t* older = heap->rover;
        heap->initArena(static_cast<Arena*>(memory), uint32_t(arenaBlock));
        if (older) {
          uint8_t* fresh = heap->rover;
          heap->insertBefore(fresh, older);
          heap->rover = fresh;
        }
      }
    }
    b = heap->firstFit(needed);
    if (!b) return nullptr;
  }

  const uint32_t size0 = blockSize(b);
  if (size0 - needed > kMinBlock) {
    // The rest takes the chosen block's place in the ring.
    uint8_t* rest = b + needed;
    uint8_t* n = nextOf(b);
    uint8_t* p = prevOf(b);
    const bool alone = n == b;
    setHeader(rest, (size0 - needed) | kFreeBit);
    setNext(rest, alone ? rest : n);
    setPrev(rest, alone ? rest : p);
    if (!alone) {
      setNext(p, rest);
      setPrev(n, rest);
    }
    heap->rover = rest;
    setHeader(b, needed);
  } else {
    heap->unlink(b);
    setHeader(b, size0);
    uint8_t* after = b + size0;
    setHeader(after, header(after) & ~kPrevFreeBit);
  }
  // Only the n bytes asked for are the caller's: the rest of the block stays poisoned.
  ASAN_UNPOISON_MEMORY_REGION(b + 4, size_t(n));
  std::memset(b + 4, 0, size_t(n));
  return b + 4;
}

void heapFree(ValueHeap* heap, void* payload) {
  if (!heap || !payload) return;
  uint8_t* b = static_cast<uint8_t*>(payload) - 4;
  const uint32_t h = header(b);
  if (h & kFreeBit) return;
  uint32_t size = h & kSizeMask;
  uint8_t* anchor = nullptr;  // successor of the last block that left the ring

  uint8_t* after = b + size;
  if (header(after) & kFreeBit) {
    anchor = nextOf(after);
    heap->unlink(after);
    size += blockSize(after);
  }
  if (h & kPrevFreeBit) {
    // The previous block's trailing link names its ring predecessor, whose next link is it.
    uint8_t* before = nextOf(loadLink(b - 8));
    anchor = nextOf(before);
    heap->unlink(before);
    size += blockSize(before);
    b = before;
  }
  setHeader(b, size | kFreeBit);
  after = b + size;
  setHeader(after, header(after) | kPrevFreeBit);
  if (!heap->rover) {
    setNext(b, b);
    setPrev(b, b);
    heap->rover = b;
  } else {
    heap->insertBefore(b, anchor ? anchor : heap->rover);
  }
  ASAN_POISON_MEMORY_REGION(b, size);
}

void heapDestroy(ValueHeap* heap) {
  if (!heap) return;
  Arena* first = heap->firstArena();
  for (Arena* a = heap->arenas; a && a != first;) {
    Arena* previous = a->previous;
    ASAN_UNPOISON_MEMORY_REGION(a, a->totalSize);
    std::free(a);
    a = previous;
  }
  ASAN_UNPOISON_MEMORY_REGION(first, first->totalSize);
  std::free(heap);
}

uint32_t heapBlockSize(const void* payload) { return blockSize(static_cast<const uint8_t*>(payload) - 4); }

uint32_t heapRoverSize(const ValueHeap* heap) { return heap && heap->rover ? blockSize(heap->rover) : 0; }

int heapArenaCount(const ValueHeap* heap) {
  int count = 0;
  for (const Arena* a = heap ? heap->arenas : nullptr; a; a = a->previous) ++count;
  return count;
}

uint32_t heapNewestArenaBlockSize(const ValueHeap* heap) {
  return heap && heap->arenas ? heap->arenas->totalSize - kArenaHeader - kEndMarker : 0;
}

}  // namespace shadervm

namespace shadervm {

bool heapCheck(const ValueHeap* heap) {
  if (!heap) return true;
  size_t freeBlocks = 0;
  for (const Arena* a = heap->arenas; a; a = a->previous) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(a) + kArenaHeader;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(a) + a->totalSize - kEndMarker;
    bool previousFree = false;
    while (b < end) {
      const uint32_t h = header(b);
      const uint32_t size = h & kSizeMask;
      if (size < kMinBlock || size % 4 || b + size > end) return false;
      if (bool(h & kPrevFreeBit) != previousFree) return false;
      const bool isFree = h & kFreeBit;
      if (isFree && previousFree) return false;
      if (isFree) ++freeBlocks;
      previousFree = isFree;
      b += size;
    }
    if (b != end || (header(end) & kSizeMask) != 0 || bool(header(end) & kPrevFreeBit) != previousFree) return false;
  }
  size_t ring = 0;
  if (heap->rover) {
    const uint8_t* b = heap->rover;
    do {
      if (!(header(b) & kFreeBit) || nextOf(prevOf(b)) != b || prevOf(nextOf(b)) != b) return false;
      b = nextOf(b);
      if (++ring > freeBlocks) return false;
    } while (b != heap->rover);
  }
  return true;
}

}  // namespace shadervm
