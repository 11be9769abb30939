// bench_msl: the MetaSL back end's compile (through the built library's
// export) of a generated shader of about 2000 GLSL lines, beside glslang's
// parse of the text it writes (behind the renderer's dialect prelude)
// measured in the same run, as a ratio; then the compile of 1, 2 and 4
// copies of the shader's statements in one main, whose times should grow
// linearly.
#include "metasl/backend/CompilerBackend.h"
#include "metasl/backend/TreeBuilder.h"
#include "platform/glslfront/Dialect.h"
#include "platform/metasl/MslTreeFixture.h"
#include "platform/testing/BenchTiming.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace MI::MSDK;

constexpr int kStatements = 1850;  // with the prelude and the helpers, about 2000 lines

// A shader class whose main halves its result `copies` x kStatements times.
std::string shaderFixture(int copies) {
  std::string t = "tree first\n  DeclarationListNode\n    ClassDeclarationNode bench\n      IdentifierNode bench\n"
                  "      ClassBlockListNode\n        ClassBlockNode output\n          VariableDeclarationNode\n"
                  "            VariableSpecifiersNode\n              SimpleTypeNode float4\n"
                  "            InitIdentifierListNode\n              InitIdentifierNode result\n"
                  "        ClassBlockNode member\n          FunctionDefinitionNode\n            FunctionDeclarationNode\n"
                  "              SimpleTypeNode void\n              FunctionDeclaratorNode\n"
                  "                IdentifierNode main\n            BlockNode\n";
  const std::string statement =  // result = result * 0.5; six nodes, so 4 copies stay within the reader's bound
      "              ExpressionStatementNode\n"
      "                AssignmentExpressionNode = :float4\n"
      "                  VariableIdNode result :float4\n"
      "                  MultiplicativeExpressionNode * :float4\n"
      "                    VariableIdNode result :float4\n"
      "                    ScalarLiteralNode 0.5\n";
  for (int i = 0; i < copies * kStatements; ++i) t += statement;
  return t;
}

struct Library {
  void* handle = dlopen(MSL_BACKEND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  quarn::CompilerBackend* backend() const {
    auto entry = handle ? reinterpret_cast<quarn::CompilerBackend* (*)()>(dlsym(handle, kCompilerBackendEntryPoint))
                        : nullptr;
    return entry ? entry() : nullptr;
  }
  std::string compile(MslTreeFixture& f) const {
    quarn::CodeGenerator* generator = backend()->createCodeGenerator(quarn::kGLSLCodeGenerator);
    const quarn::CodeGeneratorInput input{&f.graph, &f.root, "bench", nullptr};
    quarn::GeneratedShader* shader = generator->generate(&input);
    std::string text(shader->size(), '\0');
    shader->copy(text.data(), uint32_t(text.size()));
    text.pop_back();
    shader->release();
    generator->release();
    return text;
  }
};

bool glslangParse(const std::string& text) {
  glslang::TShader shader(EShLangFragment);
  const char* strings[] = {text.c_str()};
  shader.setStrings(strings, 1);
  shader.setPreamble(glslfront::kDialectPrelude);
  return shader.parse(GetDefaultResources(), 110, ECompatibilityProfile, false, false, EShMsgDefault);
}

}  // namespace

int main() {
  Library lib;
  if (!lib.backend()) {
    std::fprintf(stderr, "bench_msl: cannot load %s\n", MSL_BACKEND_LIBRARY);
    return 1;
  }
  glslang::InitializeProcess();
  std::unique_ptr<MslTreeFixture> fixtures[3];
  const int copies[3] = {1, 2, 4};
  for (int i = 0; i < 3; ++i) {
    std::string message;
    fixtures[i] = parseMslTree(shaderFixture(copies[i]), "bench.msltree", message, &quarn::nodeIdOfClass);
    if (!fixtures[i]) {
      std::fprintf(stderr, "bench_msl: %s\n", message.c_str());
      return 1;
    }
  }
  // The analysis's message ("main" calls nothing) goes to standard output once per compile.
  std::fflush(stdout);
  const int savedOut = dup(1), devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, 1);
  std::string text;
  double seconds[3] = {};
  for (int i = 0; i < 3; ++i)
    seconds[i] = TUtils::Testing::bestSeconds([&] { text = lib.compile(*fixtures[i]); });
  text = lib.compile(*fixtures[0]);
  bool parsed = true;
  const double glslang = TUtils::Testing::bestSeconds([&] { parsed = glslangParse(text) && parsed; });
  std::fflush(stdout);
  if (savedOut >= 0) dup2(savedOut, 1);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  TUtils::Testing::report("MetaSL back end compile, lines", double(lines), "lines", seconds[0],
                          "glslang parse of the text", glslang);
  if (!parsed) std::printf("  (glslang refused the text)\n");
  for (int i = 0; i < 3; ++i)
    std::printf("%-44s %10.3f ms   per copy %.3f ms   ratio to 1 copy %.2f\n",
                (std::to_string(copies[i]) + " cop" + (copies[i] == 1 ? "y" : "ies") + " of the statements").c_str(),
                1e3 * seconds[i], 1e3 * seconds[i] / copies[i], seconds[i] / seconds[0]);
  glslang::FinalizeProcess();
  return 0;
}
