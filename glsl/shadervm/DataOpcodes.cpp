// The opcodes that move data: loads of locals and globals (with the host's
// variable hook), stores (whole, and through paths of steps into vectors,
// matrices, arrays and structs), constants, pops, stack shuffles, copy on
// write, and the vector, matrix, struct and array constructors. Struct and
// array values move as shared value buffers; a store of a shared buffer takes
// a private copy.
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderMachine.h"

#include <algorithm>
#include <cmath>

namespace shadervm {

namespace {

constexpr int kVariableHookSlot = 54;
constexpr uint32_t kComponents = 16;  // 4-byte components of a cell's inline value

using VariableHook = void (*)(VariableHookArgs* args);

const ShaderVariable& localVariable(ShaderMachine* m, uint16_t index) {
  return currentFrame(m).function->locals[index];
}

// Pushes a copy of a variable: a buffer variable's cell shares its buffer.
void pushVariable(ShaderMachine* m, const ValueCell* source, const ShaderVariable& v) {
  ValueCell* cell = pushCell(m);
  if (!cell) return;
  if (isBufferVariable(v))
    shareBuffer(cell, source);
  else
    std::memcpy(cell->value, source->value, std::min<size_t>(v.size, kComponents * 4));
}

void opLoadLocal(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  pushVariable(m, currentFrame(m).cellBase + index, localVariable(m, index));
}

void opLoadGlobal(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  const ShaderVariable& v = m->shader->globals[index];
  if (!(v.flags & kVarHostSupplied)) {
    pushVariable(m, m->cells + index, v);
    return;
  }
  ValueCell* cell = pushCell(m);
  if (!cell) return;
  auto hook = reinterpret_cast<VariableHook>(m->callbacks.slots[kVariableHookSlot]);
  if (!hook) return;
  const bool buffer = isBufferVariable(v);
  if (buffer) shareBuffer(cell, m->cells + index);
  VariableHookArgs args{};
  args.value = buffer ? static_cast<void*>(cell->data) : static_cast<void*>(cell->value);
  args.variable = &v;
  args.globalIndex = index;
  args.arrayLength = v.arrayLength;
  args.indexTop = indexStackTop(m);
  args.userData = m->userData;
  hook(&args);
}

// Store of the top into a variable's cell; the top is popped unless `keep`.
void storeTop(ShaderMachine* m, ValueCell* cell, const ShaderVariable& v, bool keep) {
  ValueCell* top = topCell(m);
  if (isBufferVariable(v)) {
    releaseBuffer(cell);
    if (viewLength(top) != v.size) {
      // A value of another size (only malformed code stores one) goes into a
      // buffer of the variable's own size, so that every later access through
      // the variable's layout stays inside it.
      if (createBuffer(cell, v.size, nullptr, m->heap) && top->data)
        std::memcpy(cell->data, top->data, std::min(v.size, viewLength(top)));
    } else if (bufferRefCount(top) == 1) {
      shareBuffer(cell, top);
    } else {
      copyBuffer(cell, top);
    }
    if (!keep) popRelease(m);
    return;
  }
  std::memcpy(cell->value, top->value, std::min<size_t>(v.size, kComponents * 4));
  if (!keep) popCell(m);
}

void opStoreLocal(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storeTop(m, currentFrame(m).cellBase + index, localVariable(m, index), false);
}

void opStoreLocalKeep(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storeTop(m, currentFrame(m).cellBase + index, localVariable(m, index), true);
}

void opStoreGlobal(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storeTop(m, m->cells + index, m->shader->globals[index], false);
}

// The part of a variable a path walk has reached.
struct PathTarget {
  uint8_t* bytes;
  uint32_t limit;  // bytes the target may span from `bytes`
  int16_t type;
  uint32_t arrayLength;
  uint32_t size;
};

int vectorComponents(int16_t type) {
  switch (type) {
    case kTypeVec2:
    case kTypeIVec2:
    case kTypeBVec2: return 2;
    case kTypeVec3:
    case kTypeIVec3:
    case kTypeBVec3: return 3;
    case kTypeVec4:
    case kTypeIVec4:
    case kTypeBVec4: return 4;
    default: return 0;
  }
}

int16_t componentType(int16_t vectorType) {
  if (vectorType >= kTypeVec2 && vectorType <= kTypeVec4) return kTypeFloat;
  if (vectorType >= kTypeIVec2 && vectorType <= kTypeIVec4) return kTypeInt;
  return kTypeBool;
}

int matrixDimension(int16_t type) { return type >= kTypeMat2 && type <= kTypeMat4 ? type - kTypeMat2 + 2 : 0; }

// Walks one step; false when the step leaves the value (the walk ends and nothing is written).
bool walkStep(ShaderMachine* m, PathTarget& t, int32_t step, int64_t& pendingMask) {
  if (step < 0) {
    pendingMask = -int64_t(step);
    return true;
  }
  uint32_t offset = 0;
  if (t.arrayLength) {
    if (uint32_t(step) >= t.arrayLength) return false;
    uint32_t element = basicTypeSize(t.type);
    if (t.type >= 0) {
      const ShaderStructType* st = structTypeOf(m, t.type);
      if (!st) return false;
      element = st->size;
    }
    offset = uint32_t(step) * element;
    t.arrayLength = 0;
    t.size = element;
  } else if (const int n = vectorComponents(t.type)) {
    if (pendingMask >= 0) {
      if (step > 3) return false;
      step = int32_t((pendingMask >> (2 * step)) & 3);
      pendingMask = -1;
    }
    if (step >= n) return false;
    offset = 4 * uint32_t(step);
    t.type = componentType(t.type);
    t.size = 4;
  } else if (const int d = matrixDimension(t.type)) {
    if (step >= d) return false;
    offset = uint32_t(step * d * 4);
    t.type = int16_t(kTypeVec2 + d - 2);  // the column vector
    t.size = uint32_t(d * 4);
  } else if (t.type >= 0) {
    const ShaderStructType* st = structTypeOf(m, t.type);
    if (!st || uint32_t(step) >= st->memberCount) return false;
    const ShaderVariable& member = st->members[step];
    offset = member.offset;
    t.type = member.type;
    t.arrayLength = member.arrayLength;
    t.size = member.size;
  } else {
    return true;  // a scalar or handle ignores the step
  }
  if (uint64_t(offset) + t.size > t.limit) return false;
  t.bytes += offset;
  t.limit -= offset;
  return true;
}

// Writes stay inside the target's limit: a buffer viewed shorter than its variable's layout is not overrun.
void writeThroughPath(const PathTarget& t, const ValueCell* value, int64_t pendingMask) {
  const uint32_t size = std::min(t.size, t.limit);
  if (t.type >= 0 || t.arrayLength) {
    if (value->data) std::memcpy(t.bytes, value->data, std::min(size, viewLength(value)));
    return;
  }
  if (pendingMask >= 0) {
    const int components = t.type == kTypeBool || t.type == kTypeInt || t.type == kTypeFloat ? 1 : vectorComponents(t.type);
    const int count = int((pendingMask >> 8) & 7);
    for (int k = 0; k < count && k < 4; ++k) {
      const int c = int((pendingMask >> (2 * k)) & 3);
      if (c < components && uint32_t(4 * c + 4) <= t.limit) std::memcpy(t.bytes + 4 * c, value->value + 4 * k, 4);
    }
    return;
  }
  std::memcpy(t.bytes, value->value, std::min<size_t>(size, kComponents * 4));
}

// Stores through a path into the variable in `cell`; steps from the stack (the top
// cell holding the first) or from the code. Never stops the run.
void storePath(ShaderMachine* m, ValueCell* cell, const ShaderVariable& v, bool stackSteps) {
  const uint16_t stepCount = readOperand<uint16_t>(m);
  const bool buffer = isBufferVariable(v);
  PathTarget t{buffer ? cell->data : cell->value, buffer ? viewLength(cell) : uint32_t(kComponents * 4), v.type,
               v.arrayLength, v.size};
  int64_t pendingMask = -1;
  bool reached = !(buffer && !cell->data);
  const int32_t top = topIndex(m);
  for (uint32_t i = 0; i < stepCount; ++i) {
    const int32_t step = stackSteps ? cellInt(m->cells + (top - int32_t(i))) : readOperand<int16_t>(m);
    if (reached) reached = walkStep(m, t, step, pendingMask);
  }
  const ValueCell* value = m->cells + (stackSteps ? top - stepCount : top);
  if (reached) writeThroughPath(t, value, pendingMask);
  for (uint32_t i = 0; i < (stackSteps ? stepCount + 1u : 1u); ++i) popRelease(m);
}

void opStoreLocalPath(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storePath(m, currentFrame(m).cellBase + index, localVariable(m, index), true);
}
void opStoreLocalPathImm(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storePath(m, currentFrame(m).cellBase + index, localVariable(m, index), false);
}
void opStoreGlobalPath(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storePath(m, m->cells + index, m->shader->globals[index], true);
}
void opStoreGlobalPathImm(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  storePath(m, m->cells + index, m->shader->globals[index], false);
}

void opPop(ShaderMachine* m) { popCell(m); }
void opPopN(ShaderMachine* m) {
  for (uint8_t n = readOperand<uint8_t>(m); n > 0; --n) popCell(m);
}
void opPopRelease(ShaderMachine* m) { popRelease(m); }
void opPushEmpty(ShaderMachine* m) { pushCell(m); }

void pushBytes(ShaderMachine* m, const void* bytes, size_t size) {
  if (ValueCell* cell = pushCell(m)) std::memcpy(cell->value, bytes, size);
}
void pushInt(ShaderMachine* m, int32_t v) { pushBytes(m, &v, 4); }
void pushFloat(ShaderMachine* m, float v) { pushBytes(m, &v, 4); }

void opPushU8(ShaderMachine* m) { pushInt(m, readOperand<uint8_t>(m)); }
void opPushImm32(ShaderMachine* m) { pushInt(m, readOperand<int32_t>(m)); }
void opPushZeros(ShaderMachine* m) {
  const float zeros[4] = {};
  pushBytes(m, zeros, sizeof zeros);
}
void opPushOnes(ShaderMachine* m) {
  const float ones[4] = {1, 1, 1, 1};
  pushBytes(m, ones, sizeof ones);
}
void opPushIntZero(ShaderMachine* m) { pushInt(m, 0); }
template <int Value>
void opPushSmallInt(ShaderMachine* m) {
  pushInt(m, Value);
}
void opPushFloatOne(ShaderMachine* m) { pushFloat(m, 1.0f); }

// The copy does not count the buffer reference: a pop of it leaves the count as it was.
// A run that stops with the copy on the stack clears it instead of releasing the buffer twice.
void opDuplicate(ShaderMachine* m) {
  const ValueCell copy = *topCell(m);
  if (ValueCell* cell = pushCell(m)) {
    *cell = copy;
    if (cell->data) markUncounted(cell);
  }
}

void opSwap(ShaderMachine* m) {
  ValueCell* top = topCell(m);
  std::swap(top[0], top[-1]);
}

void opMakeExclusive(ShaderMachine* m) {
  ValueCell* top = topCell(m);
  if (bufferRefCount(top) == 1) return;
  ValueCell copy{};
  if (!copyBuffer(&copy, top)) {
    stopMachine(m, kVmOutOfMemory);
    return;
  }
  releaseBuffer(top);
  *top = copy;
}

// Vector and matrix constructors: result components from n operands, written into the first.
void construct(ShaderMachine* m, uint32_t components, int dimension) {
  const uint16_t n = readOperand<uint16_t>(m);
  CallFrame& f = currentFrame(m);
  const uint8_t* counts = f.codeStart + f.pc;
  f.pc += n;
  if (n == 0) return;
  ValueCell* first = topCell(m) - (n - 1);
  uint32_t result[kComponents] = {};
  auto component = [](const ValueCell* c, uint32_t i) {
    uint32_t v = 0;
    if (i < kComponents) std::memcpy(&v, c->value + 4 * i, 4);
    return v;
  };
  if (n == 1 && counts[0] == 1) {
    const uint32_t v = component(first, 0);
    for (uint32_t i = 0; i < components; ++i)
      result[i] = !dimension || i % uint32_t(dimension + 1) == 0 ? v : 0;
  } else if (n == 1 && dimension && counts[0] > uint32_t((dimension - 1) * (dimension + 1))) {
    // Upper-left block of a larger square matrix.
    const uint32_t w = uint32_t(std::sqrt(float(counts[0])));
    for (int c = 0; c < dimension; ++c)
      for (int r = 0; r < dimension; ++r) result[c * dimension + r] = component(first, uint32_t(c) * w + uint32_t(r));
  } else {
    uint32_t filled = 0;
    for (uint16_t i = 0; i < n && filled < components; ++i)
      for (uint32_t j = 0; j < counts[i] && filled < components; ++j) result[filled++] = component(first + i, j);
  }
  std::memcpy(first->value, result, 4 * components);
  for (uint16_t i = 1; i < n; ++i) popCell(m);
}

template <uint32_t Components, int Dimension>
void opConstruct(ShaderMachine* m) {
  construct(m, Components, Dimension);
}

// Copies one operand's value of `size` bytes to `at`: from its buffer (released afterwards) or inline.
void gatherOperand(uint8_t* at, uint32_t size, ValueCell* operand, bool buffer) {
  if (buffer) {
    if (operand->data) std::memcpy(at, operand->data, std::min(size, viewLength(operand)));
    releaseBuffer(operand);
  } else {
    std::memcpy(at, operand->value, std::min<size_t>(size, kComponents * 4));
  }
}

// Leaves `built` in the first of `count` operand cells ending at the top.
void replaceOperands(ShaderMachine* m, uint32_t count, const ValueCell& built) {
  if (count == 0) {
    if (ValueCell* cell = pushCell(m)) *cell = built;
    return;
  }
  for (uint32_t i = 1; i < count; ++i) popCell(m);
  *topCell(m) = built;
}

void opConstructStruct(ShaderMachine* m) {
  const int16_t type = readOperand<int16_t>(m);
  if (!m->shader->structTypes) {
    stopMachine(m, kVmInvalidShader);
    return;
  }
  const ShaderStructType* st = structTypeOf(m, type);
  if (!st) {
    stopMachine(m, kVmUnknownStructType);
    return;
  }
  ValueCell built{};
  if (!createBuffer(&built, st->size, nullptr, m->heap)) {
    stopMachine(m, kVmOutOfMemory);
    return;
  }
  ValueCell* first = topCell(m) - (int32_t(st->memberCount) - 1);
  uint32_t offset = 0;
  for (int i = 0; i < st->memberCount; ++i) {
    const ShaderVariable& member = st->members[i];
    const uint32_t size = std::min(member.size, st->size - std::min(offset, st->size));
    gatherOperand(built.data + offset, size, first + i, isBufferVariable(member));
    offset += size;
  }
  replaceOperands(m, st->memberCount, built);
}

void opConstructArray(ShaderMachine* m) {
  const int16_t type = readOperand<int16_t>(m);
  const uint16_t count = readOperand<uint16_t>(m);
  uint32_t element = basicTypeSize(type);
  if (type >= 0) {
    if (!m->shader->structTypes) {
      stopMachine(m, kVmInvalidShader);
      return;
    }
    const ShaderStructType* st = structTypeOf(m, type);
    if (!st) {
      stopMachine(m, kVmUnknownStructType);
      return;
    }
    element = st->size;
  }
  ValueCell built{};
  if (!createBuffer(&built, element * count, nullptr, m->heap)) {
    stopMachine(m, kVmOutOfMemory);
    return;
  }
  ValueCell* first = topCell(m) - (int32_t(count) - 1);
  for (uint32_t i = 0; i < count; ++i) gatherOperand(built.data + i * element, element, first + i, type >= 0);
  replaceOperands(m, count, built);
}

}  // namespace

void installDataOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  d[kOpLoadLocal] = opLoadLocal;
  d[kOpLoadGlobal] = opLoadGlobal;
  d[kOpStoreLocal] = opStoreLocal;
  d[kOpStoreLocalPath] = opStoreLocalPath;
  d[kOpStoreLocalPathImm] = opStoreLocalPathImm;
  d[kOpStoreGlobal] = opStoreGlobal;
  d[kOpStoreGlobalPath] = opStoreGlobalPath;
  d[kOpStoreGlobalPathImm] = opStoreGlobalPathImm;
  d[kOpStoreLocalKeep] = opStoreLocalKeep;
  d[kOpPop] = opPop;
  d[13] = opPopN;
  d[14] = opPopRelease;
  d[kOpPushEmpty] = opPushEmpty;
  d[kOpPushU8] = opPushU8;
  d[kOpPushImm32] = opPushImm32;
  d[kOpPushFloat32] = opPushImm32;
  d[19] = opPushZeros;
  d[20] = opPushOnes;
  d[21] = opPushIntZero;
  d[22] = opPushSmallInt<1>;
  d[23] = opPushSmallInt<2>;
  d[24] = opPushSmallInt<3>;
  d[25] = opPushSmallInt<4>;
  d[26] = opPushSmallInt<5>;
  d[27] = opPushSmallInt<6>;
  d[28] = opPushSmallInt<7>;
  d[29] = opPushSmallInt<8>;
  d[30] = opPushSmallInt<9>;
  d[31] = opPushIntZero;
  d[32] = opPushFloatOne;
  d[33] = opDuplicate;
  d[34] = opSwap;
  d[35] = opMakeExclusive;
  for (int op = 52; op <= 54; ++op) {
    d[op] = op == 52 ? opConstruct<2, 0> : op == 53 ? opConstruct<3, 0> : opConstruct<4, 0>;
    d[op + 3] = d[op];
    d[op + 6] = d[op];
  }
  d[61] = opConstruct<4, 2>;
  d[62] = opConstruct<9, 3>;
  d[63] = opConstruct<16, 4>;
  d[kOpConstructStruct] = opConstructStruct;
  d[kOpConstructArray] = opConstructArray;
}

}  // namespace shadervm
