// The back end object of trcompilerbackend_msl11a: no state, one instance
// per library (a function-static object made by the first call of the
// export and never destroyed); it reports the version and makes a new
// GLSLCompiler for kind 0. Any thread.
#pragma once
#include "metasl/backend/CompilerBackend.h"

namespace quarn {

class CompilerBackendImpl final : public CompilerBackend {
public:
  void release() override {}
  uint32_t version() override { return kCompilerBackendVersion; }
  // Null for every kind but 0, and when no compiler fits in memory.
  CodeGenerator* createCodeGenerator(int kind) override;
};

}  // namespace quarn
