#include "glsl/host/MetaSLServices.h"

#include "platform/metasl/CompilerBackend.h"

namespace {
quarn::CompilerBackend* heldBackend = nullptr;
constexpr uint32_t kMinBackendVersion = 0x10000;
}  // namespace

mi::mill::MentalMill* getMentalMill() { return mentalMillFrontEnd(); }

bool acquireCompilerBackend() {
  quarn::CompilerBackend* b = compilerBackendMainEntryPoint();
  if (!b || b->version() < kMinBackendVersion) return false;
  heldBackend = b;
  return true;
}

void releaseCompilerBackend() {
  if (heldBackend) heldBackend->release();
  heldBackend = nullptr;
}

quarn::CompilerBackend* compilerBackend() { return heldBackend; }
