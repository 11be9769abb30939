// The run loop: fetch the opcode at the current frame's pc and call its
// handler from the machine's dispatch table until a handler requests a stop.
// Opcodes without a handler of their own stop with "Not implemented".
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderMachine.h"

namespace shadervm {

namespace {

void notImplemented(ShaderMachine* m) { stopMachine(m, kVmNotImplemented); }

int32_t topCellIndex(const ShaderMachine* m) {
  const CallFrame& f = m->frames[m->currentFrame];
  return int32_t(f.cellBase - m->cells) + f.stackTop;
}

}  // namespace

void installDispatch(ShaderMachine* m) {
  for (OpcodeHandler& h : m->dispatch) h = notImplemented;
}

int32_t runShader(ShaderMachine* m) {
  while (m->runState != kStopRequested) {
    CallFrame& f = m->frames[m->currentFrame];
    const uint8_t op = f.codeStart[f.pc++];
    if (op < kOpcodeCount)
      m->dispatch[op](m);
    else
      stopMachine(m, kVmIllegalInstruction);
  }
  m->runState = kIdle;
  const int32_t result = m->errorCode;
  if (result != kVmOk) {
    // A stopped run leaves no buffer behind and no shader bound.
    releaseCells(m, topCellIndex(m));
    m->shader = nullptr;
  }
  return result;
}

}  // namespace shadervm
