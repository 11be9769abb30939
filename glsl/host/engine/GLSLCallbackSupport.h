// What the GLSL engine's callback slots share: the run a slot serves (its
// context and engine from the user data), the moves between world and
// camera space, and the reads and writes of shader values. Shared by the
// engine's callback files (each table part is filled by its own file) and by
// the slots a material lays over the engine's table.
#pragma once
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "glsl/host/engine/GLSLCallData.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cstring>

namespace TUtils::glslcallback {

using shadervm::CallbackFn;

constexpr float kBlackOpaque[4] = {0, 0, 0, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kTinyLengthSqr = 1e-12f;

template <class F>
CallbackFn fn(F* f) {
  return reinterpret_cast<CallbackFn>(f);
}

inline GLSLCallData* callOf(void* user) { return static_cast<GLSLCallData*>(user); }

// The context and engine of a run, or null.
struct Run {
  TeskContext* rc = nullptr;
  MtlGLSL* engine = nullptr;
  GLSLCallData* call = nullptr;
  explicit Run(void* user) {
    call = callOf(user);
    if (!call) return;
    rc = call->context;
    engine = call->engine;
  }
  explicit operator bool() const { return rc && engine; }
};

// Column-major 4x4 `m` applied to a point (double) or a direction.
inline Vector transformPoint(const float m[16], const TracePoint& p) {
  double out[3];
  for (int r = 0; r < 3; ++r) out[r] = double(m[r]) * p.x + double(m[4 + r]) * p.y + double(m[8 + r]) * p.z + m[12 + r];
  return Vector(float(out[0]), float(out[1]), float(out[2]));
}
inline Vector rotate(const float m[16], const Vector& v) {
  return Vector(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z);
}
inline Vector turnNormal(const MtlGLSL& e, const Vector& v) {
  const float* n = e.normalMatrix;
  return Vector(n[0] * v.x + n[3] * v.y + n[6] * v.z, n[1] * v.x + n[4] * v.y + n[7] * v.z,
                n[2] * v.x + n[5] * v.y + n[8] * v.z);
}
inline Vector normalizedIfLong(const Vector& v) {
  return v.lengthSqr() > kTinyLengthSqr ? v * (1.0f / v.length()) : v;
}
inline Vector readVec3(const void* p) {
  float f[3];
  std::memcpy(f, p, sizeof f);
  return Vector(f[0], f[1], f[2]);
}
inline void writeVec3(void* dest, const Vector& v) {
  const float f[3] = {v.x, v.y, v.z};
  std::memcpy(dest, f, sizeof f);
}
inline void writeVec4(void* dest, const Vector& v, float w) {
  const float f[4] = {v.x, v.y, v.z, w};
  std::memcpy(dest, f, sizeof f);
}

// An array value: element `index` only, or all `length` elements for -1;
// an index outside the array writes nothing.
template <class Element>
void writeArray(void* dest, int length, int index, size_t elementBytes, Element element) {
  auto* out = static_cast<uint8_t*>(dest);
  if (index == -1) {
    for (int i = 0; i < length; ++i) element(out + size_t(i) * elementBytes, i);
  } else if (index >= 0 && index < length) {
    element(out + size_t(index) * elementBytes, index);
  }
}

inline ObjectShadeInstance* objectOf(const TeskContext& rc) {
  PluginBase* si = rc.rayresult.shadeInstance;
  return si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
}

// The object's transforms as a column-major mat4; identity without them.
inline void objectMatrix(const TeskContext& rc, bool toWorld, float out[16]) {
  std::memcpy(out, kIdentity4, sizeof kIdentity4);
  ObjectShadeInstance* object = objectOf(rc);
  if (!object) return;
  const Vector axes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    const Vector v = toWorld ? object->objectToWorldVector(rc, axes[c]) : object->worldToObjectVector(rc, axes[c]);
    writeVec4(out + 4 * c, v, 0);
  }
  const Vector o = toWorld ? object->objectToWorldPoint(rc, Vector(0, 0, 0))
                           : object->worldToObjectPoint(rc, Vector(0, 0, 0));
  writeVec4(out + 12, o, 1);
}

inline void transpose4(float m[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m[4 * c + r], m[4 * r + c]);
}

inline const TeskFrameData* frameOf(const TeskContext& rc) { return rc.renderer ? &rc.renderer->getFrameData() : nullptr; }

// A built-in variable whose value the shader header binds to a global of
// the shader's own: the binding (header index), the slot that fills it and
// the bytes of one element the slot writes. A shader whose bound global has
// shorter elements is refused at load (MtlGLSL::takeCompiledShader), and an
// array slot writes at most the count of elements the machine passes
// (boundElements), so no slot writes past the global.
struct BoundBuiltin {
  uint16_t id;
  uint8_t binding;
  uint8_t slot;
  uint16_t elementBytes;
};
struct BoundBuiltinList {
  const BoundBuiltin* first;
  const BoundBuiltin* last;
  const BoundBuiltin* begin() const { return first; }
  const BoundBuiltin* end() const { return last; }
};
BoundBuiltinList boundBuiltins();
// The elements an array slot writes: the count the machine passes (the
// global's array length), one for a global that is not an array.
inline int boundElements(int32_t count, int slotElements) {
  return std::min(count > 0 ? int(count) : 1, slotElements);
}

// The table's parts: the built-in variables (GLSLBuiltinVariables.cpp) and
// the rays, lights, indirect light and occlusion (GLSLRayCallbacks.cpp),
// the closures (GLSLClosureCallbacks.cpp).
void fillBuiltinVariableSlots(shadervm::CallbackTable& table);
void fillRayCallbackSlots(shadervm::CallbackTable& table);
void fillClosureSlots(shadervm::CallbackTable& table);

}  // namespace TUtils::glslcallback
