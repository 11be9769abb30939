// Taking values apart: swizzles, struct members, components, matrix columns
// and array elements selected by the IndexStack's top entry, and one
// component of a local. Every dynamic index and every member of the struct
// type tables is checked before it is used; a failed check stops the run
// with 12 and leaves the IndexStack as it was.
#include "glsl/shadervm/ValueOperands.h"

namespace shadervm {

namespace {

// Stops with 12 and returns false unless 0 <= index < bound.
bool inBounds(ShaderMachine* m, int32_t index, uint32_t bound) {
  if (index >= 0 && uint32_t(index) < bound) return true;
  stopMachine(m, kVmIndexOutOfBounds);
  return false;
}

void popIndex(ShaderMachine* m) { --m->indexStack.top; }

// 108-110: u8 unused, u8 n, u8 selector (two bits per result component).
void swizzle(ShaderMachine* m) {
  readOperand<uint8_t>(m);
  const uint32_t n = std::min<uint32_t>(readOperand<uint8_t>(m), 4);
  const uint32_t selector = readOperand<uint8_t>(m);
  ValueCell* t = topCell(m);
  int32_t result[4];
  for (uint32_t k = 0; k < n; ++k) result[k] = getInt(t, (selector >> (2 * k)) & 3u);
  writeWholeCell(t, result, n);
}

// 111: u16 struct type, u32 member index. A struct or array member becomes a
// view into the same buffer, a basic member is copied inline; the struct's
// reference is released after.
void member(ShaderMachine* m) {
  const uint16_t type = readOperand<uint16_t>(m);
  const uint32_t index = readOperand<uint32_t>(m);
  const ShaderStructType* st = structTypeOf(m, type);
  if (!st || !st->members || index >= st->memberCount) {
    stopMachine(m, kVmIndexOutOfBounds);
    return;
  }
  const ShaderVariable& v = st->members[index];
  ValueCell* t = topCell(m);
  ValueCell whole = *t;
  if (isBufferVariable(v)) {
    subBuffer(t, &whole, v.size, v.offset);  // empty when the view is too short or the size 0
  } else {
    if (v.size > 4 * kCellComponents || !whole.data || uint64_t(v.offset) + v.size > viewLength(&whole)) {
      stopMachine(m, kVmIndexOutOfBounds);
      return;
    }
    std::memcpy(t->value, whole.data + v.offset, v.size);
    t->data = nullptr;
  }
  releaseBuffer(&whole);
}

// 112-114: u8 n; T[0] = T[i].
void dynamicComponent(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  const int32_t i = indexStackTop(m);
  if (!inBounds(m, i, n)) return;
  ValueCell* t = topCell(m);
  setInt(t, 0, getInt(t, uint32_t(i)));
  popIndex(m);
}

// 115: u8 N; column c of an N x N matrix moves to components 0 .. N-1.
void dynamicColumn(ShaderMachine* m) {
  const uint32_t n = readDimension(m);
  const int32_t c = indexStackTop(m);
  if (!inBounds(m, c, n)) return;
  ValueCell* t = topCell(m);
  std::memmove(t->value, t->value + 4 * n * uint32_t(c), 4 * n);
  popIndex(m);
}

// 116: i16 element type; T (an array) becomes element i.
void arrayElement(ShaderMachine* m) {
  const int16_t type = readOperand<int16_t>(m);
  uint32_t size = 0;
  if (type < 0) {
    size = basicTypeSize(type);
  } else if (const ShaderStructType* st = structTypeOf(m, type)) {
    size = st->size;
  }
  ValueCell* t = topCell(m);
  const int32_t i = indexStackTop(m);
  if (size == 0 || !t->data) {
    stopMachine(m, kVmIndexOutOfBounds);
    return;
  }
  if (!inBounds(m, i, viewLength(t) / size)) return;
  ValueCell whole = *t;
  const uint32_t at = uint32_t(i) * size;
  if (type < 0) {
    std::memcpy(t->value, whole.data + at, size);
    t->data = nullptr;
  } else {
    subBuffer(t, &whole, size, at);
  }
  releaseBuffer(&whole);
  popIndex(m);
}

// 117: u8 n, u8 k, u16 local; pushes component k of the local.
void localComponent(ShaderMachine* m) {
  const uint32_t n = readOperand<uint8_t>(m);
  const uint32_t k = readOperand<uint8_t>(m);
  const uint16_t local = readOperand<uint16_t>(m);
  if (!inBounds(m, int32_t(k), std::min(n, kCellComponents))) return;
  const int32_t value = getInt(currentFrame(m).cellBase + local, k);
  ValueCell* cell = pushCell(m);
  if (cell) setInt(cell, 0, value);
}

}  // namespace

void installAccessOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  for (int op = 108; op <= 110; ++op) d[op] = swizzle;
  d[kOpMember] = member;
  for (int op = 112; op <= 114; ++op) d[op] = dynamicComponent;
  d[115] = dynamicColumn;
  d[kOpArrayElement] = arrayElement;
  d[kOpLocalComponent] = localComponent;
}

}  // namespace shadervm
