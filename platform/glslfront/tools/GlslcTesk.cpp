// glslc-tesk: the stand-in front end on the command line (a developer tool).
//   glslc-tesk in.frag -o out.pfrag   compile a fragment shader to an archive
//   glslc-tesk in.frag -dump          print its functions, globals and code
//   glslc-tesk in.pfrag -dump         the same for an archive
// Errors go to standard error in glslang's info-log form; the exit code is 1.
#include "framework/base/ProgramMain.h"
#include "framework/base/RegularFile.h"
#include "platform/glslfront/ShaderDump.h"
#include "platform/glslfront/ShaderLang.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace glslfront;

namespace {

int usage() {
  std::fprintf(stderr, "usage: glslc-tesk <shader.frag | archive.pfrag> [-o out.pfrag] [-dump]\n");
  return 2;
}

}  // namespace

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  const char* input = nullptr;
  const char* output = nullptr;
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc) output = argv[++i];
    else if (!std::strcmp(argv[i], "-dump")) dump = true;
    else if (!input && argv[i][0] != '-') input = argv[i];
    else return usage();
  }
  if (!input || (!output && !dump)) return usage();
  subject = input;
  std::string bytes, why;
  if (!TUtils::readRegularFile(input, kMaxShaderFileBytes, "a shader", bytes, why)) {
    std::fprintf(stderr, "glslc-tesk: cannot read %s: %s\n", input, why.c_str());
    return 1;
  }

  ShSyncInitialize();
  ShHandle compiler = ShConstructCompiler(kShFragmentShader, 0);
  ShExSetSourceName(compiler, input);
  int status = 0;
  if (bytes.rfind("TPFR", 0) == 0) {
    const ShArchiveData archive{bytes.data(), uint32_t(bytes.size())};
    if (ShExLoadShader(compiler, &archive) != kShLoaded) status = 1;
  } else {
    const char* text = bytes.c_str();
    if (!ShSyncCompile(compiler, &text, 1, 1, nullptr, 0)) status = 1;
  }
  std::fputs(ShGetInfoLog(compiler), stderr);
  if (status == 0 && dump) {
    shadervm::CompiledShader shader;
    shadervm::ShaderExtent extent{};
    ShExGetCompiledShader(compiler, &shader);
    ShExGetShaderExtent(compiler, &extent.codeSize, &extent.structCount);
    std::fputs(dumpShader(shader, extent).c_str(), stdout);
  }
  if (status == 0 && output) {
    ShArchive* archive = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
    if (ShExStoreShader(compiler, &archive) != 0 || !ShExGetArchiveData(archive, &data, &size)) {
      std::fprintf(stderr, "glslc-tesk: %s: nothing to store\n", input);
      status = 1;
    } else {
      std::ofstream out(output, std::ios::binary);
      out.write(static_cast<const char*>(data), size);
      if (!out.flush()) {
        std::fprintf(stderr, "glslc-tesk: cannot write %s\n", output);
        status = 1;
      }
    }
    ShExFreeArchive(archive);
  }
  ShDestruct(compiler);
  ShSyncFinalize();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  return TUtils::runProgramMain("glslc-tesk", subject, [&] { return run(argc, argv, subject); });
}
