// ShaderEmitter: the code generator of the stand-in front end. A traversal of
// glslang's intermediate tree of one parsed fragment shader emits the
// machine's records and opcodes through BytecodeWriter: functions with their
// parameters and locals, globals (uniforms flagged, initial values from
// glslang's folded constants), struct types, built-in variable reads,
// host-function calls, jumps for control flow, the colour and depth outputs.
// A construct the machine cannot express is refused with an info-log line
// naming it and its line; no code is produced then. One thread per call.
#pragma once
#include "platform/glslfront/BytecodeWriter.h"

#include <memory>
#include <string>

namespace glslang {
class TIntermediate;
}

namespace glslfront {

// Global flags the front end sets beside the host's bit 0 (a uniform).
// Tweakable: a uniform of a type the host can offer as a parameter (bool,
// int, float, their vectors, 1D/2D/3D/cube samplers), not named gl_ or tr_
// and not one of the values the host sets itself (refracted_ior,
// incident_ior, animation_time). Colour: a tweakable vec3 or vec4 uniform
// whose name holds "color" or "colour" in any letter case.
constexpr uint32_t kVarTweakable = 0x8;
constexpr uint32_t kVarColour = 0x10;

// Null with `error` set (glslang's info-log form, "ERROR: <name>:<line>: ...") on a refused construct.
std::unique_ptr<BuiltShader> emitShader(const glslang::TIntermediate& tree, const std::string& sourceName,
                                        std::string& error);

}  // namespace glslfront
