#include "platform/metasl/CompilerBackend.h"

namespace {
class StandInBackend final : public quarn::CompilerBackend {};
}  // namespace

namespace mi::mill {
struct MentalMill {};
}  // namespace mi::mill

quarn::CompilerBackend* compilerBackendMainEntryPoint() {
  static StandInBackend backend;
  return &backend;
}

mi::mill::MentalMill* mentalMillFrontEnd() {
  static mi::mill::MentalMill mill;
  return &mill;
}
