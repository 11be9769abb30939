// The run loop and the control opcodes: variable initialisation, dispatch
// through the machine's table until a handler requests a stop, calls of
// bytecode and native functions, returns, jumps, the IndexStack pushes,
// discard and halt, and what a finished run does with its outputs and cells.
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderMachine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace shadervm {

namespace {

// Instructions between two looks at the clock when the run has a time limit.
constexpr uint32_t kTimeCheckInterval = 4096;
// Time-limit words that mean no limit (the engines pass -1).
constexpr uint32_t kNoTimeLimit = 0;
constexpr uint32_t kNoTimeLimitToo = 0xFFFFFFFFu;

// Callback slots the run loop calls itself.
constexpr int kColourSlot = 0;
constexpr int kDepthSlot = 1;
using ColourCallback = void (*)(const void* colour, void* userData);
using DepthCallback = void (*)(float depth, void* userData);

void noOperation(ShaderMachine*) {}
void notImplemented(ShaderMachine* m) { stopMachine(m, kVmNotImplemented); }

// Consumes the two operand bytes before stopping, matching the U16 layout that opcodeInfo gives
// kOpNotImplemented.
void opNotImplementedWithOperand(ShaderMachine* m) {
  readOperand<uint16_t>(m);
  stopMachine(m, kVmNotImplemented);
}

// Calls a host function without pushing a frame. The arguments stay where the caller pushed them,
// with the result cell just below: with top 9 and three parameters, the result is cell 6 and the
// arguments are cells 7 to 9.
void callNative(ShaderMachine* m, const ShaderFunction& fn) {
  const StartupInfo* s = m->startup;
  if (fn.nativeIndex >= s->nativeCount || !s->natives || !s->natives[fn.nativeIndex]) {
    stopMachine(m, kVmNoNativeFunction);
    return;
  }
  const NativeFunction* native = s->natives[fn.nativeIndex];
  if (!native->function) {
    stopMachine(m, kVmUnresolvedNative);
    return;
  }
  const int32_t top = topIndex(m);
  ValueCell* resultCell = fn.result == kNoNativeResult ? nullptr : m->cells + (top - fn.paramCount);
  // A result of zero or more indexes the struct types, and its buffer must exist before the call
  // so that the native has somewhere to write. Any other result except kNoNativeResult gets the
  // bare cell.
  if (fn.result >= 0) {
    const ShaderStructType* type = m->shader->structTypes ? m->shader->structTypes[fn.result] : nullptr;
    if (!type) {
      stopMachine(m, kVmUnknownStructType);
      return;
    }
    if (!createBuffer(resultCell, type->size, nullptr, m->heap)) {
      stopMachine(m, kVmOutOfMemory);
      return;
    }
  }
  NativeCallArgs args{};
  args.result = resultCell;
  args.firstArgument = fn.paramCount ? m->cells + (top - fn.paramCount + 1) : nullptr;
  args.paramCount = fn.paramCount;
  args.hostWord56 = s->hostWord56;
  args.hostWord48 = s->hostWord48;
  native->function(&args);
}

// Enters a bytecode function by turning the pushed arguments into its first locals, without
// copying them. With top 9, two parameters and five locals, cellBase is cell 8, the locals fill
// cells 8 to 12 and stackTop becomes 4. The caller's own stackTop is untouched and still counts
// the arguments.
void opCall(ShaderMachine* m) {
  const uint16_t index = readOperand<uint16_t>(m);
  const ShaderFunction* fn = index < m->shader->functionCount ? m->shader->functions[index] : nullptr;
  if (!fn) {
    stopMachine(m, kVmInvalidFunction);
    return;
  }
  if (fn->nativeIndex >= 0) {
    callNative(m, *fn);
    return;
  }
  if (fn->nativeIndex < kBytecodeFunction) {
    stopMachine(m, kVmNoNativeFunction);
    return;
  }
  if (fn->codeLength == 0) {
    stopMachine(m, kVmInvalidFunction);
    return;
  }
  const int32_t top = topIndex(m);
  // Counts the cells needed up to the last local: the same numbers give 9 + 5 - 2 + 1 = 13. Later
  // pushes of the function are not covered here.
  if (top + int32_t(fn->localCount) - int32_t(fn->paramCount) + 1 > m->cellCapacity) {
    stopMachine(m, kVmStackOverflow);
    return;
  }
  // realloc may move the array, which kills every frame reference taken earlier, so f is fetched
  // only after the growth. If it fails, the old array and its capacity stay in place for the
  // cleanup.
  if (m->currentFrame + 1 == m->frameCapacity) {
    const size_t grown = size_t(m->frameCapacity + kFrameGrowth);
    auto* frames = static_cast<CallFrame*>(std::realloc(m->frames, grown * sizeof(CallFrame)));
    if (!frames) {
      stopMachine(m, kVmOutOfMemory);
      return;
    }
    m->frames = frames;
    m->frameCapacity = int32_t(grown);
  }
  ++m->currentFrame;
  CallFrame& f = currentFrame(m);
  f.function = fn;
  f.codeStart = m->shader->code + fn->codeOffset;
  f.cellBase = m->cells + (top - fn->paramCount + 1);
  f.pc = 0;
  f.stackTop = int32_t(fn->localCount) - 1;
  if (fn->localCount > fn->paramCount && !fn->locals) {
    stopMachine(m, kVmInvalidHandle);
    return;
  }
  // Starts after the parameters, whose cells already hold the caller's values.
  for (int i = fn->paramCount; i < fn->localCount; ++i)
    if (!initVariable(m, f.cellBase + i, fn->locals[i])) {
      stopMachine(m, kVmOutOfMemory);
      return;
    }
}

// Leaves the parameters alone, because they are still cells of the caller's stack. In frame 0
// there is no caller, and the run ends with kVmOk.
void opReturn(ShaderMachine* m) {
  releaseLocals(m, currentFrame(m).function->paramCount);
  if (m->currentFrame > 0)
    --m->currentFrame;
  else
    stopMachine(m, kVmOk);
}

void opReturnValue(ShaderMachine* m) {
  // The entry function has no caller to receive the value, so its parameters are released along
  // with its other locals.
  if (m->currentFrame == 0) {
    releaseLocals(m, 0);
    stopMachine(m, kVmOk);
    return;
  }
  CallFrame& f = currentFrame(m);
  ValueCell* top = topCell(m);
  // The result goes to the cell under the first argument, which the caller must have set aside
  // before pushing the arguments.
  ValueCell* result = f.cellBase - 1;
  std::memcpy(result, top, sizeof(ValueCell));
  // The copy moved the buffer to the result cell, so the source must give it up. Otherwise
  // releaseLocals would release the returned buffer whenever top is itself a local, and a top
  // above the locals would keep a stale pointer past the caller's stack.
  top->data = nullptr;
  releaseLocals(m, f.function->paramCount);
  --m->currentFrame;
}

// The condition is popped whether or not the jump is taken, so both paths continue with the same
// stack depth.
void opJumpIfZero(ShaderMachine* m) {
  const int32_t distance = readOperand<int32_t>(m);
  if (cellInt(topCell(m)) == 0) currentFrame(m).pc += uint32_t(distance);
  popCell(m);
}

// The distance counts from the end of the instruction, since reading the operand has already moved
// pc. A jump at byte 15 has its operand in bytes 16 to 19, so a distance of -20 leads to byte 0;
// the unsigned addition wraps to give the backward step.
void opJump(ShaderMachine* m) {
  const int32_t distance = readOperand<int32_t>(m);
  currentFrame(m).pc += uint32_t(distance);
}

// top is the index of the newest entry, so a push is allowed while top + 1 is still a valid index.
// Callers must return at once on true, as the stop is already requested.
bool indexStackFull(ShaderMachine* m) {
  if (m->indexStack.top + 1 < kIndexStackSize) return false;
  stopMachine(m, kVmIndexStackOverflow);
  return true;
}

void opIndexFromStack(ShaderMachine* m) {
  if (indexStackFull(m)) return;
  m->indexStack.entries[++m->indexStack.top] = cellInt(topCell(m));
  popCell(m);
}

void opIndexImmediate(ShaderMachine* m) {
  const uint8_t value = readOperand<uint8_t>(m);
  if (indexStackFull(m)) return;
  m->indexStack.entries[++m->indexStack.top] = value;
}

// Discard and halt differ in runShader: a discarded run delivers no colour or depth, while a
// halted one still delivers what it can.
void opDiscard(ShaderMachine* m) { stopMachine(m, kVmDiscarded); }
void opHalt(ShaderMachine* m) { stopMachine(m, kVmHalted); }

void initialiseGlobals(ShaderMachine* m) {
  const CompiledShader& s = *m->shader;
  if (s.globalCount && (!m->cells || !s.globals)) {
    stopMachine(m, kVmInvalidHandle);
    return;
  }
  for (int i = 0; i < s.globalCount; ++i)
    if (!initVariable(m, m->cells + i, s.globals[i])) {
      stopMachine(m, kVmOutOfMemory);
      return;
    }
}

// Unlike opCall, this starts at local 0: no bytecode caller pushed arguments, so the entry
// function's parameters are initialised like its other locals.
void initialiseEntryLocals(ShaderMachine* m) {
  const CallFrame& f = m->frames[0];
  const ShaderFunction& fn = *f.function;
  if (fn.localCount && (!f.cellBase || !fn.locals)) {
    stopMachine(m, kVmInvalidHandle);
    return;
  }
  for (int i = 0; i < fn.localCount; ++i)
    if (!initVariable(m, f.cellBase + i, fn.locals[i])) {
      stopMachine(m, kVmOutOfMemory);
      return;
    }
}

// The colour and depth globals handed to slots 0 and 1; false when an installed slot has no global.
bool deliverColour(ShaderMachine* m) {
  // A binding of -1 means the shader has no such output. The slot itself is not tested here, so
  // the caller must check that it is installed.
  const int32_t index = m->shader->bindings[kColourOutputBinding];
  if (index == -1) return false;
  reinterpret_cast<ColourCallback>(m->callbacks.slots[kColourSlot])(m->cells[index].value, m->userData);
  return true;
}

bool deliverDepth(ShaderMachine* m) {
  const int32_t index = m->shader->bindings[kDepthOutputBinding];
  if (index == -1) return false;
  float depth;
  std::memcpy(&depth, m->cells[index].value, 4);
  reinterpret_cast<DepthCallback>(m->callbacks.slots[kDepthSlot])(depth, m->userData);
  return true;
}

void dispatchLoop(ShaderMachine* m) {
  const uint32_t limit = m->startup->timeLimit;
  const bool timed = limit != kNoTimeLimit && limit != kNoTimeLimitToo;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timed ? limit : 0);
  uint32_t untilCheck = kTimeCheckInterval;
  while (m->runState != kStopRequested) {
    // Fetched anew for each instruction, because a call or return changes the current frame and a
    // call may move the frame array. pc steps past the opcode first, so the handler finds its
    // operands there.
    CallFrame& f = currentFrame(m);
    const uint8_t op = f.codeStart[f.pc++];
    if (op < kOpcodeCount)
      m->dispatch[op](m);
    else
      stopMachine(m, kVmIllegalInstruction);
    if (timed && --untilCheck == 0) {
      untilCheck = kTimeCheckInterval;
      // A handler that has just stopped the machine keeps its own code: a run that returns
      // normally on its 4096th instruction is not reported as timed out.
      if (m->runState != kStopRequested && std::chrono::steady_clock::now() >= deadline)
        stopMachine(m, kVmTimedOut);
    }
  }
}

}  // namespace

// Overwrites the cell without releasing it, so the cell must not own a buffer on entry. Only
// buffer variables take their initialValue; the others start as zero bits. False means that the
// buffer could not be created.
bool initVariable(ShaderMachine* m, ValueCell* cell, const ShaderVariable& v) {
  if (isBufferVariable(v)) return createBuffer(cell, v.size, v.initialValue, m->heap) != 0;
  cell->data = nullptr;
  std::memset(cell->value, 0, isFloatFamilyType(v.type) ? sizeof cell->value : std::min<size_t>(v.size, 64));
  return true;
}

// Works on the current frame, so it must run before currentFrame is decremented. Operands above
// the locals are not released.
void releaseLocals(ShaderMachine* m, int first) {
  const CallFrame& f = currentFrame(m);
  for (int i = first; i < f.function->localCount; ++i) releaseBuffer(f.cellBase + i);
}

void installDispatch(ShaderMachine* m) {
  // Must come first: it gives every entry a handler, so an opcode that nothing below installs
  // stops the run instead of calling through an empty entry.
  for (OpcodeHandler& h : m->dispatch) h = notImplemented;
  for (int op : {0, 45, 46, 49, 50, 51}) m->dispatch[op] = noOperation;
  m->dispatch[kOpNotImplemented] = opNotImplementedWithOperand;
  m->dispatch[kOpCall] = opCall;
  m->dispatch[kOpJumpIfZero] = opJumpIfZero;
  m->dispatch[kOpJump] = opJump;
  m->dispatch[kOpReturn] = opReturn;
  m->dispatch[kOpReturnValue] = opReturnValue;
  m->dispatch[kOpReturnValue2] = opReturnValue;
  m->dispatch[kOpDiscard] = opDiscard;
  m->dispatch[kOpHalt] = opHalt;
  m->dispatch[47] = opIndexFromStack;
  m->dispatch[48] = opIndexImmediate;
  installDataOpcodes(m);
  installArithmeticOpcodes(m);
  installCompareOpcodes(m);
  installProductOpcodes(m);
  installAccessOpcodes(m);
  installMathOpcodes(m);
  installHostOpcodes(m);
  installNoiseOpcodes(m);
}

int32_t runShader(ShaderMachine* m) {
  // With sameShader set, the globals keep their values and buffers from the previous run;
  // initialising them again would lose those buffers.
  if (!m->sameShader) initialiseGlobals(m);
  // A failed initialisation has already requested a stop and set its code, so the remaining steps
  // are skipped and the cleanup below still runs.
  if (m->runState != kStopRequested) initialiseEntryLocals(m);
  if (m->runState != kStopRequested) dispatchLoop(m);
  m->runState = kIdle;
  int32_t result = m->errorCode;
  const bool colourSlot = m->callbacks.slots[kColourSlot] != nullptr;
  const bool depthSlot = m->callbacks.slots[kDepthSlot] != nullptr;
  if (result == kVmOk) {
    // The globals stay for the next run of the same shader. The entry
    // function's cells do not: a value returned from frame 0 and the buffers
    // of its parameters would otherwise keep their buffers above the stack
    // top, where the next run's pushes take them for empty cells.
    if (colourSlot && !deliverColour(m)) result = kVmCannotWriteOutput;
    // Depth is handed over only if colour did not fail, so one missing output can suppress the
    // other.
    if (result == kVmOk && depthSlot && !deliverDepth(m)) result = kVmCannotWriteOutput;
    releaseCells(m, topIndex(m), m->shader->globalCount);
    return result;
  }
  // The result stays kVmHalted whether or not an output was delivered.
  if (result == kVmHalted) {
    // A missing output is skipped; the colour slot without a colour global calls neither.
    if (colourSlot)
      deliverColour(m);
    else if (depthSlot)
      deliverDepth(m);
  }
  // A stopped or halted run leaves no buffer behind and no shader bound.
  releaseCells(m, topIndex(m));
  m->shader = nullptr;
  return result;
}

}  // namespace shadervm
