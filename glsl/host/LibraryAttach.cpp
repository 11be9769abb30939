#include "glsl/host/LibraryAttach.h"

// A refused library is unloaded without its detach: the steps that had
// succeeded are undone here, so nothing they hold is left behind.
int attachLibrary(const LibraryServices& s) {
  if (!s.frontEndInitialize()) return 0;
  if (s.vmInitialize() != 0) {
    s.frontEndFinalize();
    return 0;
  }
  if (!s.millReachable() || !s.acquireBackend()) {
    s.vmFinalize();
    s.frontEndFinalize();
    return 0;
  }
  return 1;
}

int detachLibrary(const LibraryServices& s) {
  s.vmFinalize();
  s.frontEndFinalize();
  s.releaseBackend();
  return 1;
}
