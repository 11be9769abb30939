/*
 * Allocates, shares, views and frees the counted blocks behind value cells. Creation makes a block
 * with count 1, sharing and sub-views raise the count, and release lowers it, returning the last
 * reference's block to the heap recorded in its header. Destinations are overwritten without a
 * release, so a caller drops an old reference first. The counts are plain integers, not atomic.
 */
#include "glsl/shadervm/ValueBuffer.h"

#include "glsl/shadervm/ValueHeap.h"

#include <cstdlib>

namespace shadervm {

namespace {

// Block header: i32 reference count, padding, owning heap; the data follows.
// Heap payloads are only 4-byte aligned, so the fields are read bytewise.
constexpr uint32_t kBlockHeader = 16;

// With a block at 1000, data starts at 1016; a view at offset 8 points to 1024, and 1024 - 8 - 16
// gives 1000 again.
uint8_t* blockOf(const ValueCell* c) { return c->data - viewOffset(c) - kBlockHeader; }
int32_t countOf(const uint8_t* block) {
  int32_t n;
  std::memcpy(&n, block, 4);
  return n;
}
void setCount(uint8_t* block, int32_t n) { std::memcpy(block, &n, 4); }
ValueHeap* heapOf(const uint8_t* block) {
  ValueHeap* h;
  std::memcpy(&h, block + 8, sizeof h);
  return h;
}

}  // namespace

int createBuffer(ValueCell* cell, uint32_t length, const void* initial, ValueHeap* heap) {
  if (!cell) return 0;
  if (length == 0) {
    clearView(cell);
    return 0;
  }
  // Widened before adding, as a length near 2^32 would wrap in 32 bits.
  const size_t total = size_t(kBlockHeader) + length;
  uint8_t* block = static_cast<uint8_t*>(heap ? heapAlloc(heap, 1, total) : std::calloc(1, total));
  if (!block) {
    clearView(cell);
    return 0;
  }
  setCount(block, 1);
  // Stored even when null: releaseBuffer picks heapFree or std::free by it.
  std::memcpy(block + 8, &heap, sizeof heap);
  setView(cell, block + kBlockHeader, length, 0);
  if (initial) std::memcpy(cell->data, initial, length);
  return 1;
}

int copyBuffer(ValueCell* dest, const ValueCell* source) {
  if (!dest) return 0;
  if (dest == source) return 1;
  if (!source || !source->data || viewLength(source) == 0) {
    clearView(dest);
    return 0;
  }
  // Only the viewed bytes are copied, so the new view has offset 0.
  return createBuffer(dest, viewLength(source), source->data, heapOf(blockOf(source)));
}

int shareBuffer(ValueCell* dest, const ValueCell* source) {
  if (!dest) return 0;
  if (!source || !source->data) {
    clearView(dest);
    return 0;
  }
  uint8_t* block = blockOf(source);
  setCount(block, countOf(block) + 1);
  setView(dest, source->data, viewLength(source), viewOffset(source));
  return 1;
}

int subBuffer(ValueCell* dest, const ValueCell* source, uint32_t length, uint32_t offset) {
  if (!dest) return 0;
  // Summed in 64 bits: length 8 at offset 0xFFFFFFFC would otherwise wrap to 4 and pass.
  if (!source || !source->data || length == 0 || uint64_t(viewLength(source)) < uint64_t(length) + offset) {
    clearView(dest);
    return 0;
  }
  uint8_t* block = blockOf(source);
  setCount(block, countOf(block) + 1);
  // Offsets add up, keeping blockOf valid for nested views.
  setView(dest, source->data + offset, length, viewOffset(source) + offset);
  return 1;
}

void releaseBuffer(ValueCell* cell) {
  if (!cell || !cell->data) return;
  uint8_t* block = blockOf(cell);
  const int32_t count = countOf(block);
  if (count == 1) {
    if (ValueHeap* heap = heapOf(block))
      heapFree(heap, block);
    else
      std::free(block);
  } else {
    setCount(block, count - 1);
  }
  // Cleared, so a second release of this cell does nothing.
  clearView(cell);
}

int bufferRefCount(const ValueCell* cell) { return cell && cell->data ? countOf(blockOf(cell)) : 0; }

int buffersEqual(const ValueCell* a, const ValueCell* b) {
  if (!a || !b || !a->data || !b->data) return 0;
  if (a == b || a->data == b->data) return 1;
  // Bytes are compared, so floats 0.0 and -0.0 differ.
  return viewLength(a) == viewLength(b) && std::memcmp(a->data, b->data, viewLength(a)) == 0;
}

}  // namespace shadervm
