// ns per run of a shader of 200 value instructions (50 times x = x * a + b on
// vec4 globals: load, multiply, load, add) on the built shadervm.so, beside
// the same 50 steps compiled natively in the same run; the ratio is the
// machine's cost over native code's. The run's colour output is x.
#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/ShaderMachine.h"
#include "glsl/shadervm/tests/ShaderVMLibrary.h"
#include "platform/glslfront/BytecodeWriter.h"

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace shadervm;

namespace {

constexpr int kSteps = 50;  // 4 instructions each
constexpr int kColour = 0, kX = 1, kA = 2, kB = 3;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

float sink = 0;
void onColour(const void* colour, void*) {
  float c[4];
  std::memcpy(c, colour, sizeof c);
  sink += c[0] + c[3];
}

std::unique_ptr<glslfront::BuiltShader> arithmeticShader() {
  using glslfront::componentBytes;
  glslfront::BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.addGlobal({kTypeVec4, "x"});
  w.addGlobal({kTypeVec4, "a"});
  w.addGlobal({kTypeVec4, "b"});
  w.beginFunction({});
  w.opU16(kOpLoadGlobal, kX);
  for (int i = 0; i < kSteps; ++i) w.opU16(kOpLoadGlobal, kA).opU8(88, 4).opU16(kOpLoadGlobal, kB).opU8(76, 4);
  w.opU16(kOpStoreGlobal, kColour).op(kOpReturn);
  w.endFunction();
  return w.build();
}

void setVec4(ShaderMachine* m, int global, const float (&v)[4]) {
  // The bound shader's globals stay between its runs (the machine's record, same header as the library).
  std::memcpy(m->cells[global].value, v, sizeof v);
}

__attribute__((noinline)) void native(const float* x0, const float* a, const float* b, float* out) {
  float x[4] = {x0[0], x0[1], x0[2], x0[3]};
  for (int i = 0; i < kSteps; ++i)
    for (int k = 0; k < 4; ++k) x[k] = x[k] * a[k] + b[k];
  std::memcpy(out, x, sizeof x);
}

}  // namespace

int main() {
  ShaderVMLibrary vm;
  if (!vm.ok()) {
    std::fprintf(stderr, "bench_shadervm_ops: cannot load %s: %s\n", SHADERVM_LIBRARY, dlerror());
    return 1;
  }
  vm.initialize();
  CallbackTable table{};
  table.slots[0] = reinterpret_cast<CallbackFn>(onColour);
  const CallbackTable* ref = &table;
  ShaderMachine* m = vm.create(&ref);
  auto shader = arithmeticShader();
  StartupInfo startup{};
  startup.timeLimit = 0xFFFFFFFFu;
  if (vm.execute(m, shader->shader(), &startup) != 0) {
    std::fprintf(stderr, "bench_shadervm_ops: the shader does not run\n");
    return 1;
  }
  const float x[4] = {0.5f, 0.25f, -0.5f, 1.0f}, a[4] = {0.999f, 0.5f, 1.001f, -0.75f}, b[4] = {0.01f, 0.2f, -0.01f, 0.1f};
  setVec4(m, kX, x);
  setVec4(m, kA, a);
  setVec4(m, kB, b);

  constexpr int kRuns = 200000;
  for (int i = 0; i < kRuns / 10; ++i) vm.execute(m, shader->shader(), &startup);  // warm up
  const double t0 = now();
  for (int i = 0; i < kRuns; ++i) vm.execute(m, shader->shader(), &startup);
  const double machineNs = (now() - t0) * 1e9 / kRuns;

  float out[4];
  volatile const float* xs = x;  // the inputs are read on every call
  const double t1 = now();
  for (int i = 0; i < kRuns; ++i) {
    native(const_cast<const float*>(xs), a, b, out);
    sink += out[0] + out[3];
  }
  const double nativeNs = (now() - t1) * 1e9 / kRuns;
  vm.destroy(m);
  std::printf("bench_shadervm_ops: %d-instruction arithmetic shader %.0f ns per run, native C++ %.1f ns, ratio %.1f%s\n",
              4 * kSteps, machineNs, nativeNs, machineNs / nativeNs, sink == 12345.0f ? " " : "");
  return 0;
}
