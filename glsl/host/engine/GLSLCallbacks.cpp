/*
 * Fills the callback table through which a running shader reaches the host. Three helpers set the
 * built-in variable, ray and closure slots; the colour and depth outputs, the texture lookups and
 * the variable hook are set here. Colour goes to the engine found through the run's user data, and
 * the hook takes sampler handles and uniform values from that same engine.
 */
#include "glsl/host/engine/GLSLCallbacks.h"

#include "glsl/host/engine/GLSLCallbackSupport.h"
#include "glsl/host/engine/GLSLTextureLookups.h"

namespace TUtils {

namespace {

using namespace glslcallback;

// --- colour and depth outputs ---
void colourOutput(const void* colour, void* user) {
  Run run(user);
  if (!run) return;
  float rgba[4];
  std::memcpy(rgba, colour, sizeof rgba);
  run.engine->setColour(*run.rc, rgba);
}
void depthOutput(float, void*) {}

// --- the variable hook (slot 54) ---
constexpr int16_t kFirstSamplerType = -85, kLastSamplerType = -78;
constexpr uint32_t kUniformFlag = 1;

void variableHook(shadervm::VariableHookArgs* a) {
  if (!a || !a->userData) return;
  const GLSLCallData* call = callOf(a->userData);
  if (!call->engine) return;
  const shadervm::ShaderVariable& v = *a->variable;
  const IntHashMap::Node* found = call->engine->uniformMap.find(int32_t(a->globalIndex));
  if (v.type >= kFirstSamplerType && v.type <= kLastSamplerType) {
    // Never the texture's address: a handle only this shader's lookups resolve.
    const uint64_t handle = call->engine->issueSamplerHandle(a->globalIndex);
    std::memcpy(a->value, &handle, sizeof handle);
    return;
  }
  if (!(v.flags & kUniformFlag)) return;
  // A uniform the engine holds no value for gets the shader's own initial value; without one the
  // destination stays as it was.
  if (!found) {
    if (v.initialValue) std::memcpy(a->value, v.initialValue, v.size);
    return;
  }
  if (a->arrayLength > 0 && a->indexTop != -1) {
    // The index comes from the shader: one outside the array copies nothing.
    if (a->indexTop < 0 || uint32_t(a->indexTop) >= a->arrayLength) return;
    // With 48 bytes and 4 elements, element is 12, so indexTop 2 copies bytes 24 to 35. The offset
    // is the same on both sides, so a->value must point at the start of the whole array.
    const size_t element = v.size / a->arrayLength, at = size_t(a->indexTop) * element;
    std::memcpy(static_cast<uint8_t*>(a->value) + at, static_cast<const uint8_t*>(found->value) + at, element);
    return;
  }
  std::memcpy(a->value, found->value, v.size);
}

}  // namespace

void fillCallbackTable(shadervm::CallbackTable& t) {
  glslcallback::fillBuiltinVariableSlots(t);
  glslcallback::fillRayCallbackSlots(t);
  glslcallback::fillClosureSlots(t);
  CallbackFn* s = t.slots;
  s[0] = fn(&colourOutput);
  s[1] = fn(&depthOutput);
  s[50] = fn(&textureLookup);
  s[51] = fn(&projectiveTextureLookup);
  s[52] = fn(&textureSize);
  s[53] = fn(&cubeTextureLookup);
  s[54] = fn(&variableHook);
}

}  // namespace TUtils
