// The entry points of teskglsl2011: the library's description, its two
// classes, the host version it was built for, and its attach and detach.
#include "glsl/host/LibraryAttach.h"
#include "glsl/host/MetaSLServices.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/ShaderLang.h"

#include <dlfcn.h>

namespace {

void storeModuleInstance() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&storeModuleInstance), &info)) setGlslModuleInstance(info.dli_fbase);
}

const LibraryServices services = {
    [] { return glslfront::ShSyncInitialize(); },
    [] { return glslfront::ShSyncFinalize(); },
    [] { return int(vmInitialize()); },
    [] { return int(vmFinalize()); },
    // Without the MetaSL front end (said once in the debugger output) only
    // the MetaSL sources are lost: GLSL text and archives still load.
    [] {
      getMentalMill();
      return true;
    },
    acquireCompilerBackend,
    releaseCompilerBackend,
};

}  // namespace

HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskGLSL plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return 2; }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return glslClassDesc(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }
HOST_PLUGIN_EXPORT int LibInitialize() {
  storeModuleInstance();
  return attachLibrary(services);
}
HOST_PLUGIN_EXPORT int LibShutdown() {
  const int r = detachLibrary(services);
  releaseMentalMill();
  return r;
}
