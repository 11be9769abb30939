// Test helper: a GLSL fragment shader compiled by the front end in the test
// process (set up and finalised around it), its record, struct count and
// precompiled archive bytes.
#pragma once
#include "glsl/host/engine/FrontEndUsers.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/ShaderLang.h"

#include <gtest/gtest.h>

#include <string>

namespace mtlglsl_test {

class Compiled {
public:
  explicit Compiled(const std::string& source) {
    TUtils::frontEndUsers(+1);
    compiler = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
    const char* text = source.c_str();
    ok = glslfront::ShSyncCompile(compiler, &text, 1, 1, &TUtils::glslCompileLimits, 0) != 0;
    if (!ok) ADD_FAILURE() << glslfront::ShGetInfoLog(compiler);
    glslfront::ShExGetCompiledShader(compiler, &shader);
    uint64_t code = 0;
    glslfront::ShExGetShaderExtent(compiler, &code, &structCount);
  }
  ~Compiled() {
    glslfront::ShDestruct(compiler);
    TUtils::frontEndUsers(-1);
  }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  int id(const char* name) const { return vmCompiledShaderGetVarId(&shader, name, shadervm::kVarUniform); }
  // The shader as a .pfrag archive.
  std::string archive() const {
    glslfront::ShArchive* stored = nullptr;
    std::string bytes;
    const void* data = nullptr;
    uint32_t size = 0;
    if (glslfront::ShExStoreShader(compiler, &stored) == 0 && glslfront::ShExGetArchiveData(stored, &data, &size))
      bytes.assign(static_cast<const char*>(data), size);
    glslfront::ShExFreeArchive(stored);
    return bytes;
  }

  glslfront::ShHandle compiler = nullptr;
  shadervm::CompiledShader shader{};
  uint32_t structCount = 0;
  bool ok = false;
};

}  // namespace mtlglsl_test
