// Test fixture of the shader corpus: compiles a GLSL file of shaders/ with
// the stand-in front end and runs it on the built shadervm.so (opened with
// dlopen) with RecordingHost; uniforms come from a per-run table through the
// variable hook, and the closure slots keep a copy of each closure record.
#pragma once
#include "glsl/shadervm/tests/CorpusNatives.h"
#include "glsl/shadervm/tests/ShaderVMLibrary.h"
#include "platform/glslfront/Dialect.h"
#include "platform/glslfront/RecordingHost.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/testing/FileBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corpus {

inline std::string readText(const std::string& path) { return TUtils::readFileBytes(path); }

// One compiled shader: the compiler object owns the record.
struct Compiled {
  Compiled() : handle(glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0)) {}
  ~Compiled() { glslfront::ShDestruct(handle); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  bool compile(const std::string& text, const std::string& name = "shader") {
    glslfront::ShExSetSourceName(handle, name.c_str());
    const char* s = text.c_str();
    const bool ok = glslfront::ShSyncCompile(handle, &s, 1, 1, nullptr, 0) != 0;
    if (ok) glslfront::ShExGetCompiledShader(handle, &record);
    return ok;
  }
  int load(const std::vector<uint8_t>& bytes) {
    const glslfront::ShArchiveData data{bytes.data(), uint32_t(bytes.size())};
    const int r = glslfront::ShExLoadShader(handle, &data);
    if (r == glslfront::kShLoaded) glslfront::ShExGetCompiledShader(handle, &record);
    return r;
  }
  std::vector<uint8_t> store() const {
    glslfront::ShArchive* archive = nullptr;
    std::vector<uint8_t> out;
    const void* data = nullptr;
    uint32_t size = 0;
    if (glslfront::ShExStoreShader(handle, &archive) == 0 && glslfront::ShExGetArchiveData(archive, &data, &size))
      out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    glslfront::ShExFreeArchive(archive);
    return out;
  }
  std::string log() const { return glslfront::ShGetInfoLog(handle); }
  int global(const char* name) const {
    for (int g = 0; g < record.globalCount; ++g)
      if (!std::strcmp(record.globals[g].name, name)) return g;
    return -1;
  }

  glslfront::ShHandle handle;
  shadervm::CompiledShader record{};
};

// Sizes of the closure records of slots 75 to 81.
using glslfront::kClosureRecordBytes;

class Runner {
public:
  Runner() {
    if (vm.ok()) vm.initialize();
    glslfront::ShSyncInitialize();
  }
  ~Runner() { glslfront::ShSyncFinalize(); }

  // Runs the record once with these uniform values; the run's code.
  int32_t run(const shadervm::CompiledShader& shader, const Uniforms& values) {
    shadervm::CallbackTable table = host.table();
    table.slots[54] = reinterpret_cast<shadervm::CallbackFn>(&hook);
    installClosures(table, std::make_index_sequence<7>{});
    if (shader.bindings[shadervm::kDepthOutputBinding] == -1) table.slots[glslfront::RecordingHost::kDepthSlot] = nullptr;
    const shadervm::CallbackTable* ref = &table;
    shadervm::ShaderMachine* machine = vm.create(&ref);
    host.clear();
    closures.clear();
    current() = &values;
    shadervm::StartupInfo startup{};
    startup.userData = &host;
    startup.timeLimit = 0xFFFFFFFFu;
    startup.value258 = lightCount;
    const int32_t code = vm.execute(machine, &shader, &startup);
    vm.destroy(machine);
    return code;
  }
  std::array<float, 4> colour() const { return {host.colour[0], host.colour[1], host.colour[2], host.colour[3]}; }

  ShaderVMLibrary vm{};
  glslfront::RecordingHost host;
  int32_t lightCount = 0;
  struct Closure {
    int slot;
    std::vector<uint8_t> bytes;
  };
  static inline std::vector<Closure> closures;

private:
  static const Uniforms*& current() {
    static const Uniforms* values = nullptr;
    return values;
  }
  // Uniforms by name; samplers get the handle 0x1000 + the global's index.
  static void hook(shadervm::VariableHookArgs* a) {
    const shadervm::ShaderVariable& v = *a->variable;
    if (v.type >= -85 && v.type <= -78) {
      const uint64_t handle = 0x1000 + a->globalIndex;
      std::memcpy(a->value, &handle, sizeof handle);
      return;
    }
    for (const Uniform& u : *current())
      if (u.name == v.name) {
        std::memcpy(a->value, u.bytes.data(), std::min<size_t>(u.bytes.size(), v.size));
        return;
      }
    if (v.initialValue) std::memcpy(a->value, v.initialValue, v.size);
  }
  template <size_t K>
  static void closure(const void* params, void*, uint32_t bytes) {
    // The machine passes the struct's bytes: the front end's record, whole.
    EXPECT_EQ(bytes, kClosureRecordBytes[K]) << "slot " << 75 + K;
    if (!params || bytes < kClosureRecordBytes[K]) return;
    const uint8_t* p = static_cast<const uint8_t*>(params);
    closures.push_back({int(75 + K), std::vector<uint8_t>(p, p + kClosureRecordBytes[K])});
  }
  template <size_t... K>
  static void installClosures(shadervm::CallbackTable& t, std::index_sequence<K...>) {
    ((t.slots[75 + K] = reinterpret_cast<shadervm::CallbackFn>(&closure<K>)), ...);
  }
};

// Distance in units in the last place; NaNs of any payload are equal.
inline int64_t ulps(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return 0;
  int32_t ia, ib;
  std::memcpy(&ia, &a, 4);
  std::memcpy(&ib, &b, 4);
  const int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia, lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
  return la > lb ? la - lb : lb - la;
}

}  // namespace corpus
