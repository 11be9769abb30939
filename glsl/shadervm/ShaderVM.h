// The procedural interface of shadervm.so, the nine functions its hosts call
// (loaded with dlopen or linked): initialise the library once, create one
// machine per render thread and ray depth, verify a compiled shader, look up
// its globals, and run it for every shading point. A machine is used by one
// thread at a time; machines share only read-only tables. Every failure is an
// error code of ErrorCodes.h, whose text vmGetErrorString returns.
#pragma once
#include "glsl/shadervm/CompiledShader.h"

#include <cstddef>
#include <cstdint>

namespace shadervm {

struct ShaderMachine;

// 83 host function pointers (slot k at byte 8 k), copied into a machine at creation.
constexpr int kCallbackSlotCount = 83;
using CallbackFn = void (*)();
struct CallbackTable {
  CallbackFn slots[kCallbackSlotCount];
};
static_assert(sizeof(CallbackTable) == 664);

struct NativeCallArgs;

// A host function the call opcode reaches through the native table.
struct NativeFunction {
  uint8_t producer0[16];
  void (*function)(NativeCallArgs* args);
};

struct ValueCell;

// What a native receives (48 bytes, built for one call).
struct NativeCallArgs {
  ValueCell* result;         // the cell below the first argument, or null for a result field of -1
  ValueCell* firstArgument;  // null without parameters; the others follow in consecutive cells
  uint16_t paramCount;
  uint8_t producer0[6];
  uint64_t hostWord56;  // StartupInfo::hostWord56
  uint64_t hostWord48;  // StartupInfo::hostWord48
  uint64_t zero;
};
static_assert(sizeof(NativeCallArgs) == 48 && offsetof(NativeCallArgs, hostWord56) == 24 &&
              offsetof(NativeCallArgs, hostWord48) == 32);

// What the variable hook (callback slot 54) receives on a load of a host-supplied global (40 bytes).
struct VariableHookArgs {
  void* value;  // the pushed cell's buffer data (shared with the global) or its inline value
  const ShaderVariable* variable;
  uint32_t globalIndex;
  uint32_t arrayLength;
  int32_t indexTop;  // the IndexStack's top entry, or -1
  uint32_t producer0;
  void* userData;
};
static_assert(sizeof(VariableHookArgs) == 40 && offsetof(VariableHookArgs, userData) == 32);

// What the texture slots 50, 51 and 53 receive (48 bytes, built on the machine's stack).
struct TextureLookupArgs {
  void* out;              // the sampler cell's inline value; the host writes a vec4 there
  uint64_t sampler;       // the first 8 bytes of that value: the host's texture handle
  const void* coordinates;
  uint32_t kind;
  uint32_t multiplier;    // sample-count multiplier of kind 3
  uint32_t bias;          // the bits of the bias operand's first component, or 0
  uint32_t hasBias;
  void* userData;
};
static_assert(sizeof(TextureLookupArgs) == 48 && offsetof(TextureLookupArgs, kind) == 24 &&
              offsetof(TextureLookupArgs, hasBias) == 36 && offsetof(TextureLookupArgs, userData) == 40);

// What the trace slot 55 receives (56 bytes).
struct TraceRequest {
  int32_t rayKind;
  uint32_t flags;
  const void* normal;     // vec3
  const void* direction;  // vec3; a zero vector means none
  float ior;
  const void* multiplier;  // vec3 colour multiplier of the ray weight
  void* out;               // vec4
  void* userData;
};
static_assert(sizeof(TraceRequest) == 56 && offsetof(TraceRequest, ior) == 24 &&
              offsetof(TraceRequest, multiplier) == 32 && offsetof(TraceRequest, userData) == 48);

// What the light slot 56 receives (40 bytes).
struct LightRequest {
  const void* position;  // vec3
  const void* normal;    // vec3
  int32_t lightIndex;
  uint32_t resultBytes;  // bytes of the result view: the host writes no more (0 without a buffer)
  void* result;  // the result struct's buffer data, filled by the host
  void* userData;
};
static_assert(sizeof(LightRequest) == 40 && offsetof(LightRequest, lightIndex) == 16 &&
              offsetof(LightRequest, resultBytes) == 20 && offsetof(LightRequest, result) == 24);

// The closure slots 75-81: the closure's parameter struct (its buffer data,
// null when the operand holds none) and the bytes of its view, which the host
// weighs against its record layout before it reads a field.
using ClosureCallback = void (*)(const void* closureParams, void* userData, uint32_t paramBytes);

// What the indirect-light slot 57 receives (32 bytes).
struct IndirectLightRequest {
  const void* normal;  // a copy of the operand on the machine's stack
  float weight;
  void* out;
  void* userData;
};
static_assert(sizeof(IndirectLightRequest) == 32 && offsetof(IndirectLightRequest, out) == 16);

// What the texture-size slot 52 receives (32 bytes).
struct TextureSizeArgs {
  uint64_t sampler;
  uint32_t dimensions;  // 1 (width) or 2 (width, height)
  void* out;            // the operand cell's inline value
  void* userData;
};
static_assert(sizeof(TextureSizeArgs) == 32 && offsetof(TextureSizeArgs, out) == 16);

// What the host fills for every run (64 bytes); the machine only reads it.
struct StartupInfo {
  void* userData;  // the last argument of every callback and native
  int32_t value258;
  uint32_t timeLimit;
  uint32_t producer0;
  uint32_t value281;
  uint32_t value282;
  uint32_t value285;
  const NativeFunction* const* natives;
  int16_t nativeCount;
  uint8_t producer1[6];
  uint64_t hostWord48;
  uint64_t hostWord56;
};
static_assert(sizeof(StartupInfo) == 64 && offsetof(StartupInfo, timeLimit) == 12 &&
              offsetof(StartupInfo, value281) == 20 && offsetof(StartupInfo, natives) == 32 &&
              offsetof(StartupInfo, nativeCount) == 40 && offsetof(StartupInfo, hostWord48) == 48);

}  // namespace shadervm

#define SHADERVM_API __attribute__((visibility("default")))

extern "C" {
SHADERVM_API int32_t vmInitialize();
SHADERVM_API int32_t vmFinalize();
SHADERVM_API const char* vmGetErrorString(uint32_t code);
// tableRef: the address of a pointer to a CallbackTable; either null gives a table of null slots.
SHADERVM_API shadervm::ShaderMachine* vmShaderMachineCreate(const shadervm::CallbackTable* const* tableRef);
SHADERVM_API int32_t vmShaderMachineDestroy(shadervm::ShaderMachine* machine);
SHADERVM_API int32_t vmShaderMachinePrepareForExecution(shadervm::ShaderMachine* machine,
                                                        const shadervm::CompiledShader* shader,
                                                        const shadervm::StartupInfo* startup);
SHADERVM_API int32_t vmShaderMachineExecuteShader(shadervm::ShaderMachine* machine,
                                                  const shadervm::CompiledShader* shader,
                                                  const shadervm::StartupInfo* startup);
SHADERVM_API int32_t vmCompiledShaderVerify(const shadervm::CompiledShader* shader);
SHADERVM_API int32_t vmCompiledShaderGetVarId(const shadervm::CompiledShader* shader, const char* name, int32_t mask);
}
