// Fuzz target of the front end's two inputs: bytes that open as an archive
// ("TPFR") go to ShExLoadShader, which must answer 0, 1 or 2 without reading
// outside them; any other bytes are GLSL source text for ShSyncCompile,
// which compiles them or refuses them with its info log. A record either
// road makes runs on a machine (reused across inputs, a few milliseconds of
// time limit) on RecordingHost's table serving as the GLSL engine does
// (sampler handles of its own, whole closure and light records weighed
// against the struct's bytes), and must end with a code 0-22. Crashes and
// sanitizer reports are the finds. Seeds: the shader corpus, as source and
// as archives.
#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/RecordingHost.h"
#include "platform/glslfront/ShaderLang.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace shadervm;

namespace {

glslfront::RecordingHost& host() {
  static glslfront::RecordingHost h = [] {
    glslfront::RecordingHost r;
    r.serveAsEngine();
    const std::vector<uint8_t> vec4(16, 0x3F);
    for (int slot : {50, 51, 53, 55, 57}) r.answer(slot, vec4);
    return r;
  }();
  return h;
}

ShaderMachine* machine() {
  static ShaderMachine* m = [] {
    vmInitialize();
    const CallbackTable table = host().table();
    const CallbackTable* ref = &table;
    return vmShaderMachineCreate(&ref);
  }();
  return m;
}

glslfront::ShHandle compiler() {
  static glslfront::ShHandle c = [] {
    glslfront::ShSyncInitialize();
    return glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
  }();
  return c;
}

// Loads the bytes as an archive; whether a record was made.
bool loadArchive(const uint8_t* data, size_t size) {
  const glslfront::ShArchiveData archive{data, uint32_t(size)};
  const int loaded = glslfront::ShExLoadShader(compiler(), &archive);
  if (loaded < 0 || loaded > 2) {
    std::fprintf(stderr, "fuzz_pfrag: load result %d\n", loaded);
    std::abort();
  }
  return loaded == glslfront::kShLoaded;
}

// Compiles the bytes as source text (up to a first NUL, as the engines pass
// it); whether a record was made.
bool compileSource(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* source = text.c_str();
  return glslfront::ShSyncCompile(compiler(), &source, 1, 1, nullptr, 0) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const bool archive = size >= 4 && std::memcmp(data, "TPFR", 4) == 0;
  if (!(archive ? loadArchive(data, size) : compileSource(data, size))) return 0;
  CompiledShader shader;
  glslfront::ShExGetCompiledShader(compiler(), &shader);
  host().clear();
  StartupInfo startup{};
  startup.userData = &host();
  startup.timeLimit = 5;
  const int32_t result = vmShaderMachineExecuteShader(machine(), &shader, &startup);
  if (result < 0 || result > 22) {
    std::fprintf(stderr, "fuzz_pfrag: result %d outside the error codes\n", result);
    std::abort();
  }
  // The next load frees this record: bind the machine to a shader of its own.
  static const uint8_t code[] = {40};
  static const ShaderFunction idleFunction{0, 0, 0, 0, nullptr, 0, 0, 1, 0, kBytecodeFunction, kNoNativeResult};
  static const ShaderFunction* table[1] = {&idleFunction};
  static CompiledShader idle = [] {
    CompiledShader s{};
    s.version = kShaderFormatVersion;
    s.functionCount = 1;
    s.functions = table;
    s.code = code;
    for (int32_t& b : s.bindings) b = -1;
    return s;
  }();
  vmShaderMachineExecuteShader(machine(), &idle, &startup);
  return 0;
}
