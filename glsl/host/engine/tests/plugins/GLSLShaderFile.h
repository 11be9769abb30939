// What the GLSL test plug-ins share: the engine's frontEndUsers, and a GLSL
// file compiled into an engine, a failure logged once under the object's
// `shader_file` parameter. Called from render begin and frame brackets,
// never while shading.
#pragma once
#include "glsl/host/engine/FrontEndUsers.h"

class Plugin;  // framework/base/PluginDesc.h

namespace TUtils {

class MtlGLSL;
class TeskRenderer;

// Compiles the file (a name beside the scene is found in place) into the
// engine and names the engine after the object; false on failure.
bool loadShaderFile(::Plugin& owner, MtlGLSL& engine, const char* file, TeskRenderer* renderer);

}  // namespace TUtils
