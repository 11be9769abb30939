// Value cells and the reference-counted value buffers that struct and array
// values live in. A cell (72 bytes, part of the host interface) holds either a
// basic value inline (64 bytes from offset 8) or a view of a buffer: data
// pointer, length and offset of the view from the buffer's data start. A
// buffer block is one allocation, a header (reference count, owning heap or
// null for the C heap) followed by the data; it is found from a cell as data
// pointer - offset - header. Buffers are copied on write by the opcodes; these
// operations only count, share, view and free. One thread per machine.
#pragma once
#include <cstdint>
#include <cstring>

namespace shadervm {

struct ValueHeap;

struct ValueCell {
  uint8_t* data;  // buffer view, or null for a basic value
  uint8_t value[64];
};
static_assert(sizeof(ValueCell) == 72);

// A buffer view's length and offset share the first 8 bytes of the inline area.
inline uint32_t viewLength(const ValueCell* c) {
  uint32_t v;
  std::memcpy(&v, c->value, 4);
  return v;
}
inline uint32_t viewOffset(const ValueCell* c) {
  uint32_t v;
  std::memcpy(&v, c->value + 4, 4);
  return v;
}
// A buffer view leaves the rest of the inline area unused; its next 4 bytes
// mark a copy of a view that holds no reference of its own (opcode 33).
constexpr uint32_t kUncountedMark = 0x554E4354u;
inline void setView(ValueCell* c, uint8_t* data, uint32_t length, uint32_t offset) {
  c->data = data;
  std::memcpy(c->value, &length, 4);
  std::memcpy(c->value + 4, &offset, 4);
  std::memset(c->value + 8, 0, 4);
}
inline void markUncounted(ValueCell* c) { std::memcpy(c->value + 8, &kUncountedMark, 4); }
inline bool isUncounted(const ValueCell* c) {
  uint32_t mark;
  std::memcpy(&mark, c->value + 8, 4);
  return c->data && mark == kUncountedMark;
}
inline void clearView(ValueCell* c) { setView(c, nullptr, 0, 0); }

// Each returns 1 on success, 0 otherwise; a null destination returns 0.
// A zero-filled buffer of `length` bytes (from the C heap when heap is null),
// `initial` copied in when given; length 0 clears the cell and returns 0.
int createBuffer(ValueCell* cell, uint32_t length, const void* initial, ValueHeap* heap);
// A private copy of the source view in the source block's heap (the
// destination's previous buffer is not released).
int copyBuffer(ValueCell* dest, const ValueCell* source);
// The destination refers to the source's view; the count rises by 1.
int shareBuffer(ValueCell* dest, const ValueCell* source);
// The destination views `length` bytes at `offset` inside the source's view.
int subBuffer(ValueCell* dest, const ValueCell* source, uint32_t length, uint32_t offset);
// Drops the cell's reference (the block goes back when it was the last) and clears the cell.
void releaseBuffer(ValueCell* cell);
int bufferRefCount(const ValueCell* cell);
// 1 for the same cell or data pointer, or views of equal length and bytes; 0 for a cell without data.
int buffersEqual(const ValueCell* a, const ValueCell* b);

}  // namespace shadervm
