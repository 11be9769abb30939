// Shading points per second of five corpus shaders (100-300 opcodes each,
// compiled from shaders/ by the stand-in front end) on the built
// shadervm.so, beside their native GLM versions measured in the same run, on
// 1 and on 8 threads (one machine per thread); the ratio is the machine's
// time over native code's.
#include "glsl/shadervm/tests/CorpusNatives.h"
#include "glsl/shadervm/tests/ShaderVMLibrary.h"
#include "platform/glslfront/ShaderLang.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

using namespace corpus;

namespace {

constexpr const char* kShaders[] = {"arithmetic", "control", "geometry", "maths", "matrices"};
constexpr int kThreadCounts[] = {1, 8};
constexpr int kPoints = 50000;        // shading points per thread on the machine
constexpr int kNativePoints = 500000;  // and natively, enough to outweigh starting the threads

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::atomic<float> sink{0};
const Uniforms* values = nullptr;  // read by every thread's hook, never written while they run

void onColour(const void* colour, void*) {
  float c[4];
  std::memcpy(c, colour, sizeof c);
  if (c[0] == 12345.0f) sink = sink + c[0];
}

void hook(shadervm::VariableHookArgs* a) {
  for (const Uniform& u : *values)
    if (u.name == a->variable->name) std::memcpy(a->value, u.bytes.data(), std::min<size_t>(u.bytes.size(), a->variable->size));
}

// Seconds for `threads` threads to run `shade` once each.
template <typename Shade>
double timed(int threads, Shade shade) {
  std::vector<std::thread> pool;
  const double t0 = now();
  for (int t = 0; t < threads; ++t) pool.emplace_back([&shade] { shade(); });
  for (std::thread& th : pool) th.join();
  return now() - t0;
}

}  // namespace

int main() {
  ShaderVMLibrary vm;
  if (!vm.ok()) {
    std::fprintf(stderr, "bench_shadervm: cannot load %s: %s\n", SHADERVM_LIBRARY, dlerror());
    return 1;
  }
  vm.initialize();
  glslfront::ShSyncInitialize();
  shadervm::CallbackTable table{};
  table.slots[0] = reinterpret_cast<shadervm::CallbackFn>(onColour);
  table.slots[54] = reinterpret_cast<shadervm::CallbackFn>(hook);
  const std::vector<Case> cases = corpusCases();
  for (const char* name : kShaders) {
    const Case* c = nullptr;
    for (const Case& k : cases)
      if (!std::strcmp(k.file, name)) c = &k;
    std::ifstream in(std::string(SHADER_CORPUS_DIR) + "/" + name + ".frag");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    glslfront::ShHandle compiler = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
    const char* s = text.c_str();
    shadervm::CompiledShader shader{};
    if (!c || !glslfront::ShSyncCompile(compiler, &s, 1, 1, nullptr, 0) ||
        !glslfront::ShExGetCompiledShader(compiler, &shader)) {
      std::fprintf(stderr, "bench_shadervm: %s does not compile: %s\n", name, glslfront::ShGetInfoLog(compiler));
      return 1;
    }
    uint64_t codeSize = 0;
    glslfront::ShExGetShaderExtent(compiler, &codeSize, nullptr);
    values = &c->rows[0];
    for (int threads : kThreadCounts) {
      const double machine = timed(threads, [&] {
        const shadervm::CallbackTable* ref = &table;
        shadervm::ShaderMachine* m = vm.create(&ref);
        shadervm::StartupInfo startup{};
        startup.timeLimit = 0xFFFFFFFFu;
        for (int p = 0; p < kPoints; ++p) vm.execute(m, &shader, &startup);
        vm.destroy(m);
      });
      const double native = timed(threads, [&] {
        float acc = 0;
        // The native versions read their uniforms by name, as the machine's hook does.
        for (int p = 0; p < kNativePoints; ++p) acc += c->native(*values).x;
        if (acc == 12345.0f) sink = sink + acc;
      });
      const double machineRate = threads * kPoints / machine, nativeRate = threads * kNativePoints / native;
      std::printf("bench_shadervm: %-10s (%4llu code bytes) %d thread%s: %.0f points/s on the machine, native GLM "
                  "%.0f points/s, ratio %.1f\n",
                  name, static_cast<unsigned long long>(codeSize), threads, threads == 1 ? " " : "s", machineRate,
                  nativeRate, nativeRate / machineRate);
    }
    glslfront::ShDestruct(compiler);
  }
  glslfront::ShSyncFinalize();
  return 0;
}
