// A machine's own allocator for value buffers: boundary-tag blocks with a
// first-fit circular free list over large arenas. Blocks carry their size and
// flags in one u32 header (bits 0-29 size with the header, bit 30 free, bit 31
// previous block free); a free block keeps its ring links inside itself (next
// at byte 4, previous in its last 8 bytes), so blocks are at least 20 bytes
// and multiples of 4. Two free blocks are never adjacent. Arenas are only
// returned when the heap is destroyed. One heap belongs to one machine and
// one thread at a time; no lock.
//
// In a build with AddressSanitizer every byte of an arena but the live
// payloads is poisoned (headers, links, free blocks, the slack after a
// payload), so a read or write past a value buffer is reported like one past
// a malloc block; the heap's own header and link accesses are not checked.
// A heap made with kHeapRedZones also keeps a red zone after every payload,
// so that an overrun of a block can never land in the next block's payload
// unseen; the machine's heap has them in such a build.
#pragma once
#include <cstddef>
#include <cstdint>

namespace shadervm {

struct ValueHeap;

constexpr uint32_t kHeapNoGrowth = 1;     // flags bit 0: never add an arena
constexpr uint32_t kHeapRedZones = 2;     // flags bit 1: a poisoned red zone after each payload (sanitizer builds)
#if defined(__SANITIZE_ADDRESS__)
#define SHADERVM_HEAP_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHADERVM_HEAP_POISONING 1
#endif
#endif
#ifdef SHADERVM_HEAP_POISONING
constexpr uint32_t kHeapRedZoneBytes = 16;  // two shadow granules: an overrun of a byte is always seen
constexpr uint32_t kMachineHeapFlags = kHeapRedZones;
#else
constexpr uint32_t kHeapRedZoneBytes = 0;
constexpr uint32_t kMachineHeapFlags = 0;
#endif
constexpr uint32_t kMachineArenaSize = 131072;

// An arena size of 0 gives no heap (null).
ValueHeap* heapCreate(uint32_t flags, uint32_t arenaSize);
// count x size zero-filled bytes, or null (a null heap or 0 bytes included).
void* heapAlloc(ValueHeap* heap, size_t count, size_t size);
// Returns a block; a block already free is left alone.
void heapFree(ValueHeap* heap, void* payload);
// Frees every arena at once; blocks still in use die with it.
void heapDestroy(ValueHeap* heap);

// For tests and diagnostics: the size (header included) of the block of a
// payload, of the rover's block (0 when the free list is empty), the number of
// arenas and the single-block size of the newest arena.
uint32_t heapBlockSize(const void* payload);
uint32_t heapRoverSize(const ValueHeap* heap);
int heapArenaCount(const ValueHeap* heap);
uint32_t heapNewestArenaBlockSize(const ValueHeap* heap);
// Walks every arena and the free list: false when a header, flag or link is inconsistent.
bool heapCheck(const ValueHeap* heap);

}  // namespace shadervm
