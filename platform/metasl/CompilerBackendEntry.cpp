// The stand-in back end's one object and entry point, in a file of their
// own: a library that links the back end's archive but defines its own
// entry point (a test's back end of another version) takes the archive's
// other members for what they define without meeting a second definition.
#include "platform/metasl/CompilerBackend.h"
#include "platform/metasl/StandInGenerator.h"

namespace {

constexpr uint32_t kBackendVersion = 0x10000;

class Backend final : public quarn::CompilerBackend {
public:
  void release() override {}
  uint32_t version() override { return kBackendVersion; }
  quarn::CodeGenerator* createCodeGenerator(int kind) override { return kind == 0 ? newStandInGenerator() : nullptr; }
};

}  // namespace

quarn::CompilerBackend* compilerBackendMainEntryPoint() {
  static Backend backend;
  return &backend;
}
