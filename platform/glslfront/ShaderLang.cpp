/*
 * Drives a fragment shader from GLSL source, or from a stored archive, to a finished shader record
 * held by a compiler handle. Compiling parses with glslang and hands the tree to emitShader;
 * loading fills the same slot from archive bytes. Both first drop the handle's previous shader and
 * log, so the query and store calls see only the latest result and fail after an unsuccessful
 * attempt. glslang needs its process-wide initialisation before a compile, and a source name must
 * be set before the compile or load that reports it.
 */
#include "platform/glslfront/ShaderLang.h"

#include "platform/glslfront/Dialect.h"
#include "platform/glslfront/PfragArchive.h"
#include "platform/glslfront/ShaderEmitter.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace glslfront {

// State behind one handle. A null shader means there is no usable result, and the functions that
// read it test for that.
struct FrontEndCompiler {
  std::string sourceName = "0";
  std::string extensions;
  std::string log;
  std::unique_ptr<BuiltShader> shader;
};

struct ShArchive {
  std::vector<uint8_t> bytes;
};

namespace {

// Shaders without a #version line are desktop GLSL 1.10, compatibility profile.
constexpr int kDefaultVersion = 110;

// Starts from glslang's defaults so that limits the host's record does not carry still hold usable
// values; null limits give the defaults unchanged.
TBuiltInResource resources(const ShResourceLimits* limits) {
  TBuiltInResource r = *GetDefaultResources();
  if (!limits) return r;
  r.maxLights = limits->maxLights;
  r.maxClipPlanes = limits->maxClipPlanes;
  r.maxTextureUnits = limits->maxTextureUnits;
  r.maxTextureCoords = limits->maxTextureCoords;
  r.maxVertexAttribs = limits->maxVertexAttribs;
  r.maxVertexUniformComponents = limits->maxVertexUniformComponents;
  r.maxVaryingFloats = limits->maxVaryingFloats;
  r.maxVertexTextureImageUnits = limits->maxVertexTextureImageUnits;
  r.maxCombinedTextureImageUnits = limits->maxCombinedTextureImageUnits;
  r.maxTextureImageUnits = limits->maxTextureImageUnits;
  r.maxFragmentUniformComponents = limits->maxFragmentUniformComponents;
  r.maxDrawBuffers = limits->maxDrawBuffers;
  return r;
}

}  // namespace

int ShSyncInitialize() { return glslang::InitializeProcess() ? 1 : 0; }

int ShSyncFinalize() {
  glslang::FinalizeProcess();
  return 1;
}

ShHandle ShConstructCompiler(int language, int /*debugOptions*/) {
  if (language != kShFragmentShader) return nullptr;
  return new FrontEndCompiler;
}

void ShDestruct(ShHandle compiler) { delete compiler; }

// Successive calls accumulate, joined by one space: "a" then "b" gives "a b".
int ShExEnableExtensions(ShHandle compiler, const char* extensions) {
  if (!compiler || !extensions) return 0;
  if (!compiler->extensions.empty()) compiler->extensions += ' ';
  compiler->extensions += extensions;
  return 1;
}

int ShExSetSourceName(ShHandle compiler, const char* name) {
  if (!compiler || !name) return 0;
  compiler->sourceName = name;
  return 1;
}

int ShSyncCompile(ShHandle compiler, const char* const* strings, int count, int /*optimisationLevel*/,
                  const ShResourceLimits* limits, int /*debugOptions*/) {
  if (!compiler) return 0;
  compiler->shader.reset();
  compiler->log.clear();
  if (!strings || count < 1) {
    compiler->log = "ERROR: no shader source\n";
    return 0;
  }
  // Each source string gets the same name, so messages cite it whichever string they arise in. The
  // parser keeps these pointers rather than copies, so the vector and sourceName must stay
  // unchanged until parsing ends.
  std::vector<const char*> names(size_t(count), compiler->sourceName.c_str());
  glslang::TShader parsed(EShLangFragment);
  // Null lengths make glslang treat each string as null-terminated.
  parsed.setStringsWithLengthsAndNames(strings, nullptr, names.data(), count);
  parsed.setPreamble(kDialectPrelude);
  const TBuiltInResource limitsRecord = resources(limits);
  // The default version applies only when the source has no #version line, since the first false
  // leaves a declared version in force.
  const bool ok = parsed.parse(&limitsRecord, kDefaultVersion, ECompatibilityProfile, false, false, EShMsgDefault);
  compiler->log = parsed.getInfoLog();
  if (!ok) return 0;
  std::string error;
  compiler->shader = emitShader(*parsed.getIntermediate(), compiler->sourceName, error);
  // Appended, not assigned, so glslang's warnings survive beside a refusal from the emitter.
  compiler->log += error;
  return compiler->shader ? 1 : 0;
}

// The pointer refers to the handle's own string and goes stale at the next compile, load or
// destruct.
const char* ShGetInfoLog(ShHandle compiler) { return compiler ? compiler->log.c_str() : ""; }

int ShExGetCompiledShader(ShHandle compiler, shadervm::CompiledShader* out) {
  if (!compiler || !compiler->shader || !out) return 0;
  // A bytewise copy: any pointer inside the record is copied as it is, and the handle keeps
  // ownership of its shader.
  std::memcpy(out, compiler->shader->shader(), sizeof *out);
  return 1;
}

bool ShExGetShaderExtent(ShHandle compiler, uint64_t* codeSize, uint32_t* structCount) {
  if (!compiler || !compiler->shader) return false;
  const shadervm::ShaderExtent e = compiler->shader->extent();
  if (codeSize) *codeSize = e.codeSize;
  if (structCount) *structCount = e.structCount;
  return true;
}

// A null archive returns with an empty log; a failed load logs its reason, as in "ERROR: 0:
// reason" under the default name.
int ShExLoadShader(ShHandle compiler, const ShArchiveData* archive) {
  if (!compiler) return kShCorrupt;
  compiler->shader.reset();
  compiler->log.clear();
  if (!archive || !archive->data) return kShInvalidFormat;
  std::string why;
  const ArchiveResult r = loadArchive(static_cast<const uint8_t*>(archive->data), archive->size, compiler->shader, why);
  if (r != ArchiveResult::Loaded) compiler->log = "ERROR: " + compiler->sourceName + ": " + why + "\n";
  // The enumerator's number goes straight to the caller, so ArchiveResult must stay in step with
  // the kSh codes returned above.
  return int(r);
}

// Returns 0 on success and 1 on failure, the reverse of the compile call. On success the caller
// owns the archive and releases it with ShExFreeArchive.
int ShExStoreShader(ShHandle compiler, ShArchive** archive) {
  if (!archive) return 1;
  *archive = nullptr;
  if (!compiler || !compiler->shader) return 1;
  *archive = new ShArchive{storeArchive(*compiler->shader->shader(), compiler->shader->extent())};
  return 0;
}

// Lends the archive's own buffer without copying, so the data pointer is valid only until the
// archive is freed.
int ShExGetArchiveData(const ShArchive* archive, const void** data, uint32_t* size) {
  if (!archive || !data || !size) return 0;
  *data = archive->bytes.data();
  *size = uint32_t(archive->bytes.size());
  return 1;
}

int ShExFreeArchive(ShArchive* archive) {
  delete archive;
  return 0;
}

}  // namespace glslfront
