// The exported machine interface: library set-up, machine creation and
// destruction, and the checks and frame-0 set-up of prepare and execute.
#include "glsl/shadervm/ShaderMachine.h"

#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderNoise.h"

#include <cstdlib>

using namespace shadervm;

namespace {

// The record goes last, because its fields name the other blocks. No cell buffer is released here,
// so vmShaderMachineDestroy calls releaseCells first, while the cells still exist.
void destroyMachine(ShaderMachine* m) {
  std::free(m->cells);
  std::free(m->frames);
  heapDestroy(m->heap);
  std::free(m);
}

// Steps 1 to 4 of a run: every check before anything changes, then binding and frame 0.
int32_t startRun(ShaderMachine* m, const CompiledShader* shader, const StartupInfo* startup) {
  if (!m) return kVmInvalidHandle;
  if (m->runState != kIdle) return kVmAlreadyRunning;
  if (!startup) return kVmMissingStartupInfo;
  if (const int32_t code = verifyShaderHeader(shader)) return code;
  const ShaderFunction* entry = shader->functions[shader->entry];
  if (!entry) return kVmInvalidEntryPoint;

  // Globals keep their values between runs of one shader and are released only when another takes
  // its place. The old shader is read for its count here, so it must still exist.
  if (m->shader && m->shader != shader) releaseCells(m, m->shader->globalCount - 1);
  m->sameShader = m->shader == shader ? 1 : 0;
  m->shader = shader;
  m->userData = startup->userData;
  m->indexStack.top = -1;
  m->runState = kRunning;
  m->errorCode = kVmOk;
  m->startup = startup;

  CallFrame& f = m->frames[0];
  m->currentFrame = 0;
  f.function = entry;
  f.codeStart = shader->code + entry->codeOffset;
  // The entry function's locals follow the globals. With 3 globals and 2 locals, local 0 is cell 3
  // and stackTop is 1, so the top is cell 4 and the first push fills cell 5.
  f.cellBase = m->cells + shader->globalCount;
  f.pc = 0;
  f.stackTop = int32_t(entry->localCount) - 1;
  return kVmOk;
}

}  // namespace

namespace shadervm {

// Walks down from last, clamped to the final cell; a last below first, such as -1 for a shader
// without globals, releases nothing. An uncounted cell holds no reference, so only its view is
// cleared.
void releaseCells(ShaderMachine* m, int32_t last, int32_t first) {
  for (int32_t i = last < kCellCapacity ? last : kCellCapacity - 1; i >= first; --i) {
    ValueCell* c = &m->cells[i];
    if (isUncounted(c))
      clearView(c);
    else
      releaseBuffer(c);
  }
}

}  // namespace shadervm

extern "C" {

int32_t vmInitialize() {
  initNoiseTables();
  return 0;
}

int32_t vmFinalize() { return 0; }

const char* vmGetErrorString(uint32_t code) { return errorString(code); }

ShaderMachine* vmShaderMachineCreate(const CallbackTable* const* tableRef) {
  auto* m = static_cast<ShaderMachine*>(std::calloc(1, sizeof(ShaderMachine)));
  if (!m) return nullptr;
  m->cellCapacity = kCellCapacity;
  m->frameCapacity = kFrameGrowth;
  m->currentFrame = -1;
  m->indexStack.top = -1;
  // calloc clears every cell's buffer pointer.
  m->cells = static_cast<ValueCell*>(std::calloc(kCellCapacity, sizeof(ValueCell)));
  m->frames = static_cast<CallFrame*>(std::calloc(kFrameGrowth, sizeof(CallFrame)));
  m->heap = heapCreate(kMachineHeapFlags, kMachineArenaSize);
  if (!m->cells || !m->frames || !m->heap) {
    destroyMachine(m);
    return nullptr;
  }
  // The table is copied by value, so the caller's may go away afterwards. Without one, calloc has
  // left the callbacks zero.
  if (tableRef && *tableRef) m->callbacks = **tableRef;
  installDispatch(m);
  return m;
}

int32_t vmShaderMachineDestroy(ShaderMachine* m) {
  if (!m) return 0;
  // The bound shader supplies the number of cells to release, so it must outlive the machine.
  if (m->shader) releaseCells(m, m->shader->globalCount - 1);
  destroyMachine(m);
  return 0;
}

// The machine stays running: no operation continues a prepared machine.
int32_t vmShaderMachinePrepareForExecution(ShaderMachine* m, const CompiledShader* shader,
                                           const StartupInfo* startup) {
  return startRun(m, shader, startup);
}

int32_t vmShaderMachineExecuteShader(ShaderMachine* m, const CompiledShader* shader, const StartupInfo* startup) {
  if (const int32_t code = startRun(m, shader, startup)) return code;
  return runShader(m);
}

}  // extern "C"
