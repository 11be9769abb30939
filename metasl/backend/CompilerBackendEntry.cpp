// The one export of trcompilerbackend_msl11a. The instance has no
// destructor to register and lives until the library unloads; every call
// answers the same object.
#include "metasl/backend/CompilerBackendImpl.h"

extern "C" __attribute__((visibility("default"))) quarn::CompilerBackend* compilerBackendMainEntryPoint() {
  static quarn::CompilerBackendImpl backend;
  return &backend;
}
