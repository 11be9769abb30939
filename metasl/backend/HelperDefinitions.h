// The fixed GLSL definitions the code generator writes besides the shader's
// own code, each only when the shader uses it (the function visitor's state
// names and used functions): bodies of the renderer state functions and of
// the four BSDF entry functions, standard functions GLSL 1.10 lacks, the
// uniforms of the state values the host sets by name, and the set-up of the
// surface state at the start of main. Texts are the host dialect's (tr_ and
// TR_ names are the host's built-ins). No state; any thread with its own
// writer, which is at a line start before and after each call.
#pragma once
#include "metasl/backend/CodeWriter.h"

#include <set>
#include <string>

namespace quarn {

using NameSet = std::set<std::string>;

// The state functions' section; a BSDF entry function written here is
// erased from usedFunctions, so the shader's own definition of it is skipped.
void writeStateFunctions(CodeWriter& writer, const NameSet& stateNames, NameSet& usedFunctions);
// The section of the standard functions GLSL 1.10 lacks (isnan, isfinite,
// modf, sincos, transpose), all overloads of each used one.
void writeOutOfSpecFunctions(CodeWriter& writer, const NameSet& usedFunctions);
// After the shader's input block: the uniforms of incident_ior, refracted_ior, animation_time.
void writeStateUniforms(CodeWriter& writer, const NameSet& stateNames);
// Inside main, after its opening brace. iorParameterName is the target's
// name with "_ior"; iorParameterIsFloat: an input of that name is a float.
void writeStateSetup(CodeWriter& writer, const NameSet& stateNames, const std::string& iorParameterName,
                     bool iorParameterIsFloat);

}  // namespace quarn
