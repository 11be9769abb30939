#include "glsl/host/LibraryAttach.h"

int attachLibrary(const LibraryServices& s) {
  if (!s.frontEndInitialize()) return 0;
  if (s.vmInitialize() != 0) return 0;
  if (!s.millReachable()) return 0;
  return s.acquireBackend() ? 1 : 0;
}

int detachLibrary(const LibraryServices& s) {
  s.vmFinalize();
  s.frontEndFinalize();
  s.releaseBackend();
  return 1;
}
