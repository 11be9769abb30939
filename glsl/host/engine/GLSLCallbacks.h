// The host side of the GLSL engine: the 83 callback slots every shader
// machine of a MtlGLSL carries. Built-in variables arrive in camera space
// (world values turned by the frame's world-to-camera transform); positions,
// normals and directions from the shader go back to world space through the
// camera-to-world transform or the engine's normal matrix. Each slot receives
// the run's GLSLCallData, works on stack records and the caller's buffers,
// allocates nothing and keeps no state; it runs on the thread of the run.
// The built-in variables are in GLSLBuiltinVariables.cpp, the rays, lights,
// indirect light and occlusion in GLSLRayCallbacks.cpp, the texture slots in
// GLSLTextureLookups.cpp.
#pragma once
#include "glsl/shadervm/ShaderVM.h"

namespace TUtils {

// Every slot gets a host function; none stays empty.
void fillCallbackTable(shadervm::CallbackTable& table);

// Slot numbers other code names.
constexpr int kColourSlot = 0;
constexpr int kVariableHookSlot = 54;
constexpr int kTraceSlot = 55;
constexpr int kLightSlot = 56;
constexpr int kIndirectSlot = 57;
constexpr int kFirstClosureSlot = 75;  // 75..81: diffuse, Phong, Blinn, Ward, glass, mirror, light
constexpr int kOcclusionSlot = 82;

// An occlusion query at this ray depth or deeper answers 0.
constexpr int kOcclusionMaxDepth = 150;
// Rays whose mean weight is at most this are not traced.
constexpr float kTraceMinWeight = 0.01f;

}  // namespace TUtils
