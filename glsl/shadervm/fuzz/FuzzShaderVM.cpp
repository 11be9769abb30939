// Fuzz target of the machine: any bytes become a compiled-shader record
// (FuzzShaderImage.h); a record the structure check accepts runs on a machine
// reused across a few hundred inputs, with a time limit of a few milliseconds,
// on RecordingHost's table serving as the GLSL engine does (uniforms filled,
// sampler handles of its own, whole closure and light records, each weighed
// against the struct's bytes) and some slots answering with values. Every
// result must be a code 0-22; crashes and sanitizer reports (the machine's
// heap is poisoned outside live buffers) are the finds.
#include "glsl/shadervm/ShaderStructureCheck.h"
#include "glsl/shadervm/ShaderVM.h"
#include "glsl/shadervm/fuzz/FuzzShaderImage.h"
#include "platform/glslfront/RecordingHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace shadervm;

namespace {

glslfront::RecordingHost& host() {
  static glslfront::RecordingHost h = [] {
    glslfront::RecordingHost r;
    r.serveAsEngine();
    const std::vector<uint8_t> vec4(16, 0x3F);
    for (int slot : {47, 50, 51, 53, 55, 57}) r.answer(slot, vec4);
    r.answer(52, std::vector<uint8_t>(8, 0x41));
    r.answer(58, std::vector<uint8_t>(4, 0x3F));
    r.answerOcclusion(0.5f);
    return r;
  }();
  return h;
}

void onNative(NativeCallArgs*) {}

// Inputs one machine runs before it is replaced: state carries over between
// them, while the arenas that code leaking buffers makes the heap add do not
// pile up over a long run.
constexpr int kRunsPerMachine = 256;

ShaderMachine* machine() {
  static ShaderMachine* m = nullptr;
  static int runs = 0;
  if (m && ++runs == kRunsPerMachine) {
    vmShaderMachineDestroy(m);
    m = nullptr;
    runs = 0;
  }
  if (!m) {
    vmInitialize();
    const CallbackTable table = host().table();
    const CallbackTable* ref = &table;
    m = vmShaderMachineCreate(&ref);
  }
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<FuzzShaderImage> image = FuzzShaderImage::decode(data, size);
  if (!image) return 0;
  const CompiledShader* shader = image->shader();
  if (vmCompiledShaderVerify(shader) != 0) return 0;
  StructureCheckResult check;
  if (!vmShaderStructureCheck(shader, image->extent(), &check)) return 0;

  static const NativeFunction native{{}, onNative};
  static const NativeFunction* natives[2] = {&native, nullptr};
  host().clear();
  StartupInfo startup{};
  startup.userData = &host();
  startup.timeLimit = 5;
  startup.natives = natives;
  startup.nativeCount = 2;
  ShaderMachine* m = machine();
  const int32_t result = vmShaderMachineExecuteShader(m, shader, &startup);
  if (result < 0 || result > 22) {
    std::fprintf(stderr, "fuzz_shadervm: result %d outside the error codes\n", result);
    std::abort();
  }
  // The record dies with this input: bind the machine to no shader of it.
  static const uint8_t code[] = {40};
  static const ShaderFunction unbind{0, 0, 0, 0, nullptr, 0, 0, 1, 0, kBytecodeFunction, kNoNativeResult};
  static const ShaderFunction* table[1] = {&unbind};
  static CompiledShader idle = [] {
    CompiledShader s{};
    s.version = kShaderFormatVersion;
    s.functionCount = 1;
    s.functions = table;
    s.code = code;
    for (int32_t& b : s.bindings) b = -1;
    return s;
  }();
  vmShaderMachineExecuteShader(m, &idle, &startup);
  return 0;
}
