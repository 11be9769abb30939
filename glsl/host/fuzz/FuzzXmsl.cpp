// Feeds mutated .xmsl projects to the mental mill front end's stand-in and
// the MetaSL loader of the GLSL texture map: a project either loads (its
// chosen node compiled by the back end and the GLSL front end, its tweaks
// collected and their blocks made) or fails with a report; nothing
// crashes, leaks or reads past the data.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    TUtils::setDebugOutputSink([](const char*) {});
    glslfront::ShSyncInitialize();
    vmInitialize();
    holdMentalMill(openMentalMill(TESK_MENTAL_MILL_DIR "/dxutil.so"));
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
