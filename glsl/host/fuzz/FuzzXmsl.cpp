// Feeds mutated .xmsl projects to the mental mill front end's stand-in and
// the MetaSL loader of the GLSL texture map: a project either loads (its
// chosen node compiled by the back end and the GLSL front end, its tweaks
// collected and their blocks made) or fails with a report; nothing
// crashes, leaks or reads past the data. The seeds' parse trees lie beside
// the written project, so that a project naming them reaches the back end.
#include "framework/base/MemoryDiagnostics.h"
#include "glsl/host/MetaSLServices.h"
#include "glsl/host/ShaderSources.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/testing/FuzzInput.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    TUtils::setDebugOutputSink([](const char*) {});
    glslfront::ShSyncInitialize();
    vmInitialize();
    holdMentalMill(openMentalMill(TESK_MENTAL_MILL_DIR "/dxutil.so"));
    const std::filesystem::path folder = std::filesystem::path(TUtils::writeFuzzInput(nullptr, 0, "project.xmsl")).parent_path();
    std::error_code ec;
    for (const auto& seed : std::filesystem::directory_iterator(TESK_XMSL_SEEDS, ec))
      if (seed.path().extension() == ".msltree")
        std::filesystem::copy_file(seed.path(), folder / seed.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    return getMentalMill() && acquireCompilerBackend();
  }();
  if (!ready) __builtin_trap();  // the build is broken, not the input
  const std::string path = TUtils::writeFuzzInput(data, size, "project.xmsl");
  auto* tex = new TeskGLSLTex;
  TUtils::ErrorReport* e = openMetaSLFile(*tex, path.c_str());
  if (!e) e = compileMetaSLNode(*tex, true);
  if (e) e->release();
  tex->DeleteMe();
  return 0;
}
