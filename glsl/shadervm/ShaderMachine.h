// The machine record behind the handle the hosts hold: the 2000 value cells
// (the bound shader's globals first, then frames and operand stacks), the
// growable call frames, the IndexStack, the run state and error code, the
// bound shader and the run's StartupInfo, the machine's own value heap, its
// copy of the host's callback table and its own dispatch table. Private to
// the library; used by one thread at a time.
#pragma once
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/ShaderVM.h"
#include "glsl/shadervm/ValueBuffer.h"
#include "glsl/shadervm/ValueHeap.h"

#include <cstring>

namespace shadervm {

constexpr int32_t kCellCapacity = 2000;
constexpr int32_t kFrameGrowth = 256;  // initial frame capacity and growth step
constexpr int32_t kIndexStackSize = 256;

enum RunState : int32_t { kIdle = 0, kRunning = 1, kStopRequested = 2 };

// One active function call (32 bytes).
struct CallFrame {
  const ShaderFunction* function;
  const uint8_t* codeStart;  // code base + the function's code offset
  ValueCell* cellBase;       // local 0; parameters are the first locals
  uint32_t pc;               // offset of the next opcode from codeStart
  int32_t stackTop;          // top cell relative to cellBase; locals are 0 .. localCount - 1
};
static_assert(sizeof(CallFrame) == 32);

struct IndexStack {
  int32_t entries[kIndexStackSize];
  int32_t top;  // -1 when empty
};

using OpcodeHandler = void (*)(ShaderMachine* machine);

struct ShaderMachine {
  ValueCell* cells;
  int32_t cellCapacity;
  int32_t frameCapacity;
  CallFrame* frames;
  int32_t currentFrame;  // -1 before the first run, 0 while the entry function runs
  int32_t runState;
  const CompiledShader* shader;  // whose globals cells 0 .. globalCount - 1 hold, or null
  void* userData;
  IndexStack indexStack;
  int32_t errorCode;
  int32_t sameShader;  // 1: the run keeps the bound shader's globals as they are
  const StartupInfo* startup;
  ValueHeap* heap;
  CallbackTable callbacks;
  OpcodeHandler dispatch[kOpcodeCount];
};

// A handler's stop: the run loop ends after the handler returns.
inline void stopMachine(ShaderMachine* m, int32_t code) {
  m->runState = kStopRequested;
  m->errorCode = code;
}

inline CallFrame& currentFrame(ShaderMachine* m) { return m->frames[m->currentFrame]; }
// Absolute cell index of the current frame's top cell.
inline int32_t topIndex(ShaderMachine* m) {
  const CallFrame& f = currentFrame(m);
  return int32_t(f.cellBase - m->cells) + f.stackTop;
}
inline ValueCell* topCell(ShaderMachine* m) { return m->cells + topIndex(m); }
// Raises the stack top, or stops with 10 (writing nothing) when no cell is left.
inline ValueCell* pushCell(ShaderMachine* m) {
  if (topIndex(m) + 1 >= m->cellCapacity) {
    stopMachine(m, kVmStackOverflow);
    return nullptr;
  }
  ++currentFrame(m).stackTop;
  return topCell(m);
}
// Lowers the stack top; the popped cell's data pointer is cleared, its buffer not released.
inline void popCell(ShaderMachine* m) {
  topCell(m)->data = nullptr;
  --currentFrame(m).stackTop;
}
inline void popRelease(ShaderMachine* m) {
  releaseBuffer(topCell(m));
  --currentFrame(m).stackTop;
}
// The IndexStack's top entry, or -1 when its top index is outside 0..255.
inline int32_t indexStackTop(const ShaderMachine* m) {
  const int32_t t = m->indexStack.top;
  return t >= 0 && t < kIndexStackSize ? m->indexStack.entries[t] : -1;
}

// Struct type `type` of the bound shader, or null (its table missing, a negative code).
inline const ShaderStructType* structTypeOf(const ShaderMachine* m, int32_t type) {
  return type >= 0 && m->shader->structTypes ? m->shader->structTypes[type] : nullptr;
}

// Operands follow the opcode, little-endian and unaligned; each read advances the pc.
template <typename T>
inline T readOperand(ShaderMachine* m) {
  CallFrame& f = currentFrame(m);
  T v;
  std::memcpy(&v, f.codeStart + f.pc, sizeof v);
  f.pc += sizeof v;
  return v;
}

// The first 4 bytes of a cell's inline value.
inline int32_t cellInt(const ValueCell* c) {
  int32_t v;
  std::memcpy(&v, c->value, 4);
  return v;
}

// Initialises one variable's cell: a zero-filled buffer (with the initial
// value copied in) for a buffer variable, a cleared inline value otherwise.
// False when the buffer cannot be created.
bool initVariable(ShaderMachine* m, ValueCell* cell, const ShaderVariable& v);
// Releases the buffers of the current frame's locals from `first` to its last local.
void releaseLocals(ShaderMachine* m, int first);

// Handlers of the data opcodes (loads, stores, stack, constructors).
void installDataOpcodes(ShaderMachine* m);
// Handlers of the value opcodes, one family each: conversions, arithmetic,
// logical and bitwise operators; comparisons; products and geometric
// built-ins; access to components, members and elements; maths built-ins.
void installArithmeticOpcodes(ShaderMachine* m);
void installCompareOpcodes(ShaderMachine* m);
void installProductOpcodes(ShaderMachine* m);
void installAccessOpcodes(ShaderMachine* m);
void installMathOpcodes(ShaderMachine* m);
// Handlers of the opcodes the host serves: built-in variables and functions,
// derivatives, texture lookups, and the reserved opcodes.
void installHostOpcodes(ShaderMachine* m);
// Handlers of noise1 to noise4.
void installNoiseOpcodes(ShaderMachine* m);

// Fills a new machine's dispatch table.
void installDispatch(ShaderMachine* m);
// Runs the bound shader from frame 0 (set up by execute) until it stops;
// leaves the machine idle and returns the error code.
int32_t runShader(ShaderMachine* m);
// Releases every buffer of cells first .. last (absolute cell indices).
void releaseCells(ShaderMachine* m, int32_t last, int32_t first = 0);

}  // namespace shadervm
