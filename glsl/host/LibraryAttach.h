// The conditions under which teskglsl2011 agrees to load, as a sequence of
// steps over the services it needs (the GLSL front end, the shader machine,
// the mental mill front end, the MetaSL back end): attach runs them in
// order and stops at the first that fails; detach finalises them. The
// services are passed in, so the sequence can be run on stand-ins that fail.
// Called by the host's loader on its main thread.
#pragma once

struct LibraryServices {
  int (*frontEndInitialize)();  // non-zero on success
  int (*frontEndFinalize)();
  int (*vmInitialize)();        // 0 on success
  int (*vmFinalize)();
  bool (*millReachable)();
  bool (*acquireBackend)();
  void (*releaseBackend)();
};

// 1 when every step succeeded, else 0 (nothing is reported; the steps that
// had succeeded are finalised again).
int attachLibrary(const LibraryServices& s);
// Returns 1.
int detachLibrary(const LibraryServices& s);
