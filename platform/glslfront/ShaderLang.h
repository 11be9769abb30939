// The front end's calls as the GLSL engines make them, on glslang: a compiler
// object per shader (ShConstructCompiler), compiling fragment-shader text
// with the dialect prelude (ShSyncCompile), the info log (glslang's own, with
// the shader's line numbers), the compiled record (ShExGetCompiledShader:
// the header is copied, what it points to stays owned by the compiler
// object), precompiled .pfrag archives (ShExLoadShader, ShExStoreShader).
// These live in namespace glslfront: glslang's ShaderLang.h declares C
// functions of some of these names with other signatures. Initialise once
// per process before the first compiler object; a compiler object is used by
// one thread at a time.
#pragma once
#include "glsl/shadervm/CompiledShader.h"

#include <cstdint>

namespace glslfront {

// Shader files (GLSL text or .pfrag archives) larger than this are refused
// unread, by every reader of them.
constexpr uint64_t kMaxShaderFileBytes = uint64_t(64) << 20;

struct FrontEndCompiler;
using ShHandle = FrontEndCompiler*;

// The twelve limits of ShSyncCompile, in this order.
struct ShResourceLimits {
  int32_t maxLights, maxClipPlanes, maxTextureUnits, maxTextureCoords, maxVertexAttribs,
      maxVertexUniformComponents, maxVaryingFloats, maxVertexTextureImageUnits, maxCombinedTextureImageUnits,
      maxTextureImageUnits, maxFragmentUniformComponents, maxDrawBuffers;
};

// The bytes of an archive to load.
struct ShArchiveData {
  const void* data;
  uint32_t size;
};
struct ShArchive;

// The language of ShConstructCompiler: the only one the machine runs.
constexpr int kShFragmentShader = 1;

// ShExLoadShader results.
constexpr int kShLoaded = 0, kShInvalidFormat = 1, kShCorrupt = 2;

int ShSyncInitialize();  // non-zero on success
int ShSyncFinalize();
ShHandle ShConstructCompiler(int language, int debugOptions);  // null for a language other than 1
void ShDestruct(ShHandle compiler);
// Extensions the engine asks for: recorded; glslang's desktop GLSL has what they name.
int ShExEnableExtensions(ShHandle compiler, const char* extensions);
// The name the info log gives the source (default "0", glslang's string number).
int ShExSetSourceName(ShHandle compiler, const char* name);
// Non-zero on success; the optimisation level and debug options are not used.
int ShSyncCompile(ShHandle compiler, const char* const* strings, int count, int optimisationLevel,
                  const ShResourceLimits* limits, int debugOptions);
const char* ShGetInfoLog(ShHandle compiler);
// Copies the 256-byte record; non-zero when the compiler object holds a shader.
int ShExGetCompiledShader(ShHandle compiler, shadervm::CompiledShader* out);
// kShLoaded, kShInvalidFormat (wrong magic) or kShCorrupt (anything else); the log says why.
int ShExLoadShader(ShHandle compiler, const ShArchiveData* archive);
// 0 with an archive of the compiler object's shader, non-zero without one.
int ShExStoreShader(ShHandle compiler, ShArchive** archive);
int ShExGetArchiveData(const ShArchive* archive, const void** data, uint32_t* size);
int ShExFreeArchive(ShArchive* archive);  // null is accepted

// The code-area size and struct count of the compiler object's shader (the
// record has no field for them), for the structure check and for tools.
bool ShExGetShaderExtent(ShHandle compiler, uint64_t* codeSize, uint32_t* structCount);

}  // namespace glslfront
