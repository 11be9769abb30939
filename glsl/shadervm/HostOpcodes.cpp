// The opcodes the host serves through its callback table: built-in variables
// (3), built-in functions (37: trace, lights, indirect light, texture size,
// occlusion, closures), screen derivatives (186-188) and texture lookups
// (193-195), and the reserved opcodes 197-199. Each builds its record on the
// machine's own stack from the operand cells, calls the slot when the host
// installed it, and performs its stack effect whether or not it did.
#include "glsl/shadervm/BuiltinVariables.h"
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderMachine.h"

namespace shadervm {

namespace {

using VariableSlot = void (*)(void* dest, int32_t count, int32_t index, void* userData);
using TextureSlot = void (*)(TextureLookupArgs* args);
using TextureSizeSlot = void (*)(TextureSizeArgs* args);
using TraceSlot = void (*)(TraceRequest* request);
using LightSlot = void (*)(LightRequest* request);
using IndirectLightSlot = void (*)(IndirectLightRequest* request);
using ClosureSlot = ClosureCallback;
using OcclusionSlot = float (*)(void* userData);

constexpr int kTextureSlot = 50;
constexpr int kProjectiveTextureSlot = 51;
constexpr int kTextureSizeSlot = 52;
constexpr int kCubeTextureSlot = 53;
constexpr int kTraceSlot = 55;
constexpr int kLightSlot = 56;
constexpr int kIndirectLightSlot = 57;
constexpr int kFirstClosureSlot = 75;
constexpr int kOcclusionSlot = 82;

// Fixed values of the machine's simple trace (275) and of the lookup of 277.
constexpr uint32_t kTraceFlags = 22;
constexpr float kDefaultIor = 1.44f;
constexpr uint32_t kCubeKind = 3;
constexpr uint32_t kLookupMultiplier = 16;
// The ray struct of 317: its fields, and the bytes it must hold.
constexpr uint32_t kRayKind = 8, kRayFlags = 12, kRayMultiplier = 16, kRayIor = 36, kRayDirection = 40,
                   kRayNormal = 52, kRayStructSize = 64;

template <typename F>
F slotAs(const ShaderMachine* m, int slot) {
  return reinterpret_cast<F>(m->callbacks.slots[slot]);
}

float cellFloat(const ValueCell* c) {
  float v;
  std::memcpy(&v, c->value, 4);
  return v;
}

// Operand k of an n-operand instruction, counted from the deepest.
ValueCell* operand(ShaderMachine* m, int n, int k) { return m->cells + (topIndex(m) - (n - 1) + k); }

void popCells(ShaderMachine* m, int n) {
  for (int i = 0; i < n; ++i) popCell(m);
}

void opBuiltinVariable(ShaderMachine* m) {
  const uint16_t id = readOperand<uint16_t>(m);
  ValueCell* cell = pushCell(m);
  if (!cell) return;
  const BuiltinVariable b = builtinVariable(id);
  const auto call = slotAs<VariableSlot>(m, b.slot);
  const int32_t index = b.indexStack ? indexStackTop(m) : -1;
  switch (b.kind) {
    case BuiltinVariableKind::None: stopMachine(m, kVmNoBuiltinVariable); return;
    case BuiltinVariableKind::Startup:
      std::memcpy(cell->value, reinterpret_cast<const uint8_t*>(m->startup) + b.startupOffset, 4);
      return;
    case BuiltinVariableKind::Slot:
      if (call) call(cell->value, 1, index, m->userData);
      return;
    case BuiltinVariableKind::Bound: {
      const int32_t global = m->shader->bindings[b.binding];
      if (global < 0 || global >= m->shader->globalCount) {
        stopMachine(m, kVmNoBuiltinVariable);
        return;
      }
      // A bound global that is not a buffer variable (only malformed records
      // bind one) leaves an empty cell and nothing for the host to write.
      if (!shareBuffer(cell, m->cells + global)) return;
      const ShaderVariable& v = m->shader->globals[global];
      if (call) call(cell->data, b.arrayCount ? int32_t(v.arrayLength) : 1, index, m->userData);
      return;
    }
  }
}

void trace(ShaderMachine* m, ValueCell* out, int32_t kind, const void* normal, float ior) {
  const float zero[3] = {0, 0, 0};
  const float ones[3] = {1, 1, 1};
  TraceRequest r{kind, kTraceFlags, normal, zero, ior, ones, out->value, m->userData};
  if (auto call = slotAs<TraceSlot>(m, kTraceSlot)) call(&r);
}

// 317: the ray is described by a struct; the cell keeps only the colour.
void traceRay(ShaderMachine* m, ValueCell* a0) {
  ValueCell view = *a0;
  const uint8_t* d = a0->data;
  auto call = slotAs<TraceSlot>(m, kTraceSlot);
  // A struct too small for the ray's fields (malformed code) is not read.
  if (call && d && viewLength(a0) >= kRayStructSize) {
    TraceRequest r{};
    std::memcpy(&r.rayKind, d + kRayKind, 4);
    std::memcpy(&r.flags, d + kRayFlags, 4);
    std::memcpy(&r.ior, d + kRayIor, 4);
    r.normal = d + kRayNormal;
    r.direction = d + kRayDirection;
    r.multiplier = d + kRayMultiplier;
    r.out = a0->value;
    r.userData = m->userData;
    call(&r);
  }
  // The host wrote the colour over the view's length and offset: release
  // through the view as it was, and leave the cell holding only the colour.
  releaseBuffer(&view);
  a0->data = nullptr;
}

void opCallBuiltin(ShaderMachine* m) {
  const uint16_t id = readOperand<uint16_t>(m);
  switch (id) {
    case 267: {
      ValueCell* a0 = operand(m, 4, 0);
      ValueCell* a3 = operand(m, 4, 3);
      LightRequest r{operand(m, 4, 1)->value, operand(m, 4, 2)->value, cellInt(a0), a3->data ? viewLength(a3) : 0,
                     a3->data, m->userData};
      if (auto call = slotAs<LightSlot>(m, kLightSlot)) call(&r);
      releaseBuffer(a3);
      popCells(m, 4);
      return;
    }
    case 275: {
      ValueCell* a0 = operand(m, 2, 0);
      trace(m, a0, cellInt(a0), operand(m, 2, 1)->value, kDefaultIor);
      popCells(m, 1);
      return;
    }
    case 278: {
      ValueCell* a0 = operand(m, 3, 0);
      trace(m, a0, cellInt(a0), operand(m, 3, 1)->value, cellFloat(operand(m, 3, 2)));
      popCells(m, 2);
      return;
    }
    case 276: {
      ValueCell* a0 = operand(m, 2, 0);
      float normal[3];
      std::memcpy(normal, a0->value, sizeof normal);
      IndirectLightRequest r{normal, cellFloat(operand(m, 2, 1)), a0->value, m->userData};
      if (auto call = slotAs<IndirectLightSlot>(m, kIndirectLightSlot)) call(&r);
      popCells(m, 1);
      return;
    }
    case 277: {
      ValueCell* a0 = operand(m, 2, 0);
      const float coordinates[3] = {0, 0, float(cellInt(a0))};
      TextureLookupArgs a{a0->value, 0, coordinates, kCubeKind, uint32_t(cellInt(operand(m, 2, 1))), 0, 0,
                          m->userData};
      if (auto call = slotAs<TextureSlot>(m, kTextureSlot)) call(&a);
      popCells(m, 1);
      return;
    }
    case 297:
    case 298:
    case 299:
    case 300:
    case 301:
    case 302:
    case 304: {
      const int slot = id == 304 ? kFirstClosureSlot + 6 : kFirstClosureSlot + (id - 297);
      ValueCell* a0 = topCell(m);
      if (auto call = slotAs<ClosureSlot>(m, slot)) call(a0->data, m->userData, a0->data ? viewLength(a0) : 0);
      popRelease(m);
      return;
    }
    case 311:
    case 312: {
      ValueCell* a0 = topCell(m);
      TextureSizeArgs a{};
      std::memcpy(&a.sampler, a0->value, 8);
      a.dimensions = id == 311 ? 1 : 2;
      a.out = a0->value;
      a.userData = m->userData;
      if (auto call = slotAs<TextureSizeSlot>(m, kTextureSizeSlot)) call(&a);
      return;
    }
    case 314: {
      ValueCell* a0 = topCell(m);
      const auto call = slotAs<OcclusionSlot>(m, kOcclusionSlot);
      const float result = call ? call(m->userData) : 0.0f;
      releaseBuffer(a0);
      std::memcpy(a0->value, &result, 4);
      return;
    }
    case 317: traceRay(m, topCell(m)); return;
    default: stopMachine(m, kVmNotImplemented); return;
  }
}

template <int Slot>
void opDerivative(ShaderMachine* m) {
  readOperand<uint8_t>(m);
  if (auto call = slotAs<VariableSlot>(m, Slot)) call(topCell(m)->value, 1, -1, m->userData);
}

template <int Slot>
void opTexture(ShaderMachine* m) {
  const uint8_t mode = readOperand<uint8_t>(m);
  const int n = (mode >> 5) & 3;
  if (n != 2 && n != 3) return;
  if (auto call = slotAs<TextureSlot>(m, Slot)) {
    ValueCell* sampler = operand(m, n, 0);
    TextureLookupArgs a{};
    a.out = sampler->value;
    std::memcpy(&a.sampler, sampler->value, 8);
    a.coordinates = operand(m, n, 1)->value;
    a.kind = Slot == kCubeTextureSlot ? kCubeKind : uint32_t((mode >> 2) & 7);
    a.multiplier = Slot == kProjectiveTextureSlot ? 0 : kLookupMultiplier;
    if (n == 3) {
      std::memcpy(&a.bias, topCell(m)->value, 4);
      a.hasBias = 1;
    }
    a.userData = m->userData;
    call(&a);
  }
  popCells(m, n - 1);
}

void opReservedWithOperand(ShaderMachine* m) {
  readOperand<uint8_t>(m);
  stopMachine(m, kVmNotImplemented);
}

}  // namespace

void installHostOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  d[3] = opBuiltinVariable;
  d[kOpCallBuiltin] = opCallBuiltin;
  d[186] = opDerivative<47>;
  d[187] = opDerivative<48>;
  d[188] = opDerivative<49>;
  d[193] = opTexture<kTextureSlot>;
  d[194] = opTexture<kProjectiveTextureSlot>;
  d[195] = opTexture<kCubeTextureSlot>;
  for (int op = 197; op <= 199; ++op) d[op] = opReservedWithOperand;  // 196, 200, 201 stop without one
}

}  // namespace shadervm
