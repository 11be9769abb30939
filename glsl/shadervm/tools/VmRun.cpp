// vmrun: a developer tool that runs one compiled-shader record on
// RecordingHost and prints the run's error code and text and the colour and
// depth the machine delivered.
//   vmrun [-timeout ms] <record file>   (the byte image of fuzz/FuzzShaderImage.h,
//                                        as the fuzz seeds are written, or a .pfrag
//                                        archive of the stand-in front end)
//   vmrun -errors                       the error table
#include "framework/base/ProgramMain.h"
#include "framework/base/RegularFile.h"
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderStructureCheck.h"
#include "glsl/shadervm/ShaderVM.h"
#include "glsl/shadervm/fuzz/FuzzShaderImage.h"
#include "platform/glslfront/RecordingHost.h"
#include "platform/glslfront/ShaderLang.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using namespace shadervm;

namespace {

int usage() {
  std::fprintf(stderr, "usage: vmrun [-timeout ms] <record file> | vmrun -errors\n");
  return 2;
}

}  // namespace

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  uint32_t timeout = 0xFFFFFFFFu;  // no limit
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-errors")) {
      for (uint32_t c = 0; c < kVmErrorCount; ++c) std::printf("%2u  %s\n", c, vmGetErrorString(c));
      return 0;
    }
    if (!std::strcmp(argv[i], "-timeout") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long ms = std::strtoul(argv[++i], &end, 10);
      if (!end || *end || ms > 0xFFFFFFFFul) return usage();
      timeout = uint32_t(ms);
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return usage();
    }
  }
  if (!path) return usage();
  subject = path;
  std::string text, why;
  if (!TUtils::readRegularFile(path, glslfront::kMaxShaderFileBytes, "a shader", text, why)) {
    std::fprintf(stderr, "vmrun: cannot read %s: %s\n", path, why.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  // A .pfrag archive is read (and checked) by the front end; any other file is a record image.
  std::unique_ptr<FuzzShaderImage> image;
  glslfront::ShHandle archive = nullptr;
  CompiledShader loaded{};
  const CompiledShader* shader = nullptr;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "TPFR", 4) == 0) {
    glslfront::ShSyncInitialize();
    archive = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
    glslfront::ShExSetSourceName(archive, path);
    const glslfront::ShArchiveData data{bytes.data(), uint32_t(bytes.size())};
    if (glslfront::ShExLoadShader(archive, &data) != glslfront::kShLoaded) {
      std::fprintf(stderr, "vmrun: %s", glslfront::ShGetInfoLog(archive));
      return 1;
    }
    glslfront::ShExGetCompiledShader(archive, &loaded);
    shader = &loaded;
  } else {
    image = FuzzShaderImage::decode(bytes.data(), bytes.size());
    if (!image) {
      std::fprintf(stderr, "vmrun: %s: the record ends early\n", path);
      return 1;
    }
    StructureCheckResult check;
    if (vmCompiledShaderVerify(image->shader()) != 0 ||
        !vmShaderStructureCheck(image->shader(), image->extent(), &check)) {
      std::fprintf(stderr, "vmrun: %s: refused: %s\n", path, check.reason);
      return 1;
    }
    shader = image->shader();
  }
  vmInitialize();
  glslfront::RecordingHost host;
  CallbackTable table = host.table();
  if (shader->bindings[kDepthOutputBinding] == -1) table.slots[glslfront::RecordingHost::kDepthSlot] = nullptr;
  const CallbackTable* ref = &table;
  ShaderMachine* machine = vmShaderMachineCreate(&ref);
  StartupInfo startup{};
  startup.userData = &host;
  startup.timeLimit = timeout;
  const int32_t code = vmShaderMachineExecuteShader(machine, shader, &startup);
  std::printf("code %d  %s\n", code, vmGetErrorString(uint32_t(code)));
  if (host.colourCalls)
    std::printf("colour %g %g %g %g\n", host.colour[0], host.colour[1], host.colour[2], host.colour[3]);
  if (host.depthCalls) std::printf("depth %g\n", host.depth);
  std::printf("host calls %zu\n", host.calls.size());
  vmShaderMachineDestroy(machine);
  vmFinalize();
  if (archive) {
    glslfront::ShDestruct(archive);
    glslfront::ShSyncFinalize();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  return TUtils::runProgramMain("vmrun", subject, [&] { return run(argc, argv, subject); });
}
