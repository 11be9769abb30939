/*
 * Turns a shader file into a compiled shader held by the engine, reporting each failure as an
 * ErrorReport the caller must release. loadShader drives the sequence: it unloads the engine,
 * creates a fresh front-end compiler, picks the archive or the source route by extension, and last
 * has the engine take over the result. Both routes read the whole file into memory first and work
 * on the compiler already stored in engine.frontEnd, so neither can run before that compiler
 * exists.
 */
#include "shading/materials/mtlglsl/GLSLShaderLoader.h"

#include "framework/base/RegularFile.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/glslfront/ShaderLang.h"
#include "shading/brdflib/ErrorReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TUtils::mtlglsl {

namespace {

constexpr const char* kArchiveExtension = ".pfrag";
constexpr const char* kExtensions = "GL_3DL_array_objects";
// A word of the record's producer area that the loaded shader must not
// carry into the machines.
constexpr size_t kClearedProducerWord = 68;

constexpr int kFailed = -1, kCompileFailed = -2, kNotVerified = -3;


ErrorReport* plain(const char* context, int code, const char* text) {
  ErrorReport* holder = nullptr;
  makeErrorReport(holder, context, code, "%s", text);
  return holder;
}

ErrorReport* cannotOpen(const char* context, const char* path, const std::string& why) {
  ErrorReport* holder = nullptr;
  makeErrorReport(holder, context, kFailed, "Cannot open file \"%s\": %s", path, why.c_str());
  return holder;
}

// The extension of the name's last component, with its dot ("" for none).
std::string extensionOf(const std::string& path) {
  // A dot before the last separator belongs to a folder: "a.b/shader" gives "", while "x/a.pfrag"
  // gives ".pfrag". Both slash kinds count as separators.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// The whole shader file, through the one regular-file check (a folder
// would report a senseless length, a pipe would block, a read error is said).
bool readShader(const char* path, std::string& bytes, std::string& why) {
  return readRegularFile(path, glslfront::kMaxShaderFileBytes, "a shader", bytes, why);
}

}  // namespace

// Seeks to the end, reads the position there and seeks back. The way back is tried even when the
// end position could not be read, so the caller's position is kept in that case too.
long fileLength(std::FILE* file) {
  if (!file) return 0;
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  if (std::fseek(file, at, SEEK_SET) != 0 || end < 0) return 0;
  return end;
}

ErrorReport* compileFile(MtlGLSL& engine, const char* path, const char*) {
  std::string text, why;
  if (!readShader(path, text, why)) return cannotOpen("compileFile", path, why);
  const char* source = text.c_str();
  if (!glslfront::ShSyncCompile(engine.frontEnd, &source, 1, 1, &glslCompileLimits, 0)) {
    std::printf("%s\n", glslfront::ShGetInfoLog(engine.frontEnd));
    std::fflush(stdout);
    ErrorReport* holder = nullptr;
    makeErrorReport(holder, "compileFile", kCompileFailed, "Error compiling shader file \"%s\"", path);
    return holder;
  }
  return nullptr;
}

ErrorReport* loadPrecompiledShader(MtlGLSL& engine, const char* path) {
  std::string image, why;
  if (!readShader(path, image, why)) return cannotOpen("loadPrecompiledShader", path, why);
  // Only an empty archive is stopped here with its own text; an empty source file goes on to the
  // compiler.
  if (image.empty()) return plain("loadPrecompiledShader", kFailed, "File empty");
  const glslfront::ShArchiveData archive{image.data(), uint32_t(image.size())};
  const int r = glslfront::ShExLoadShader(engine.frontEnd, &archive);
  if (r == 0) return nullptr;
  ErrorReport* holder = nullptr;
  makeErrorReport(holder, "loadPrecompiledShader", kFailed, "Error loading precompiled shader \"%s\" (%i)", path, r);
  return holder;
}

// The new compiler is stored in the engine before the path is checked, so after a failure it is
// still there and the caller has to clear the engine, as MtlGLSL::load does through releaseShader.
ErrorReport* loadShader(MtlGLSL& engine, const char* path, const char* nodeName) {
  engine.unload();
  engine.shaderFile = path ? path : "";
  engine.frontEnd = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
  if (!engine.frontEnd) return plain("MtlGLSL::loadShader", kFailed, "Failed to create GLSL compiler");
  if (!path || !*path) return plain("MtlGLSL::loadShader", kFailed, "No shader file name specified");
  glslfront::ShExEnableExtensions(engine.frontEnd, kExtensions);
  ErrorReport* failed = extensionOf(path) == kArchiveExtension ? loadPrecompiledShader(engine, path)
                                                                : compileFile(engine, path, nodeName);
  if (failed) return failed;
  // A compile that succeeded can still be refused here: any nonzero code is a failure, and the
  // engine's own refusal text is preferred over the bare number.
  if (const int code = engine.takeCompiledShader()) {
    ErrorReport* holder = nullptr;
    if (!engine.refusal.empty())  // the text names the file
      makeErrorReport(holder, "MtlGLSL::loadShader", kNotVerified, "%s", engine.refusal.c_str());
    else
      makeErrorReport(holder, "MtlGLSL::loadShader", kNotVerified, "Error loading shader \"%s\" (%i)", path, code);
    return holder;
  }
  // Clears bytes 68 to 71 of the record. This has to follow takeCompiledShader, which supplies the
  // record, and come before the caller creates machines.
  std::memset(reinterpret_cast<uint8_t*>(&engine.shader) + kClearedProducerWord, 0, sizeof(uint32_t));
  return nullptr;
}

}  // namespace TUtils::mtlglsl
