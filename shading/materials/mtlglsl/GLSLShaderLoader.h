// GLSLShaderLoader: turns the file a GLSL material names into the engine's
// compiled shader through the front end. A name ending in ".pfrag" (exactly,
// letter case included) is a precompiled archive; any other name is GLSL
// source text. The compiler object it makes is kept in the engine
// (`frontEnd`) until the engine unloads; the file image and source text are
// freed on every path.
//
// Every failure is one error report (context, code, text naming the file);
// a compile failure also prints the front end's log on standard output.
// Threads: one load at a time per engine (the material's load lock).
#pragma once
#include <cstdio>

namespace TUtils {

class MtlGLSL;
struct ErrorReport;

namespace mtlglsl {

// The size of an open file, its position kept; 0 for no file or when its
// position cannot be read or restored.
long fileLength(std::FILE* file);

// `path` into `engine`: null on success (the engine's shader is ready and
// verified), else the report the caller releases. `nodeName` is handed to
// the source compiler, which does not use it.
ErrorReport* loadShader(TUtils::MtlGLSL& engine, const char* path, const char* nodeName);

// The two file kinds, into the compiler already in engine.frontEnd.
ErrorReport* compileFile(TUtils::MtlGLSL& engine, const char* path, const char* nodeName);
ErrorReport* loadPrecompiledShader(TUtils::MtlGLSL& engine, const char* path);

}  // namespace mtlglsl

}  // namespace TUtils
