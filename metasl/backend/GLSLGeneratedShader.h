// The text of one generate call as the host reads it: its size with the
// terminating zero and copies of it into the host's buffer. Immutable from
// its creation to its release, which destroys it. Any thread, one at a time.
#pragma once
#include "metasl/backend/CompilerBackend.h"

#include <string>

namespace quarn {

class GLSLGeneratedShader final : public GeneratedShader {
public:
  explicit GLSLGeneratedShader(std::string text) : text(std::move(text)) {}
  void release() override;
  uint32_t size() override;
  int copy(char* dest, uint32_t capacity) override;

private:
  ~GLSLGeneratedShader() = default;
  std::string text;
};

}  // namespace quarn
