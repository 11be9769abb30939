#include "metasl/backend/GLSLGeneratedShader.h"

#include <algorithm>
#include <cstring>

namespace quarn {

void GLSLGeneratedShader::release() { delete this; }

uint32_t GLSLGeneratedShader::size() { return uint32_t(text.size() + 1); }

int GLSLGeneratedShader::copy(char* dest, uint32_t capacity) {
  // A capacity of 0 has no room even for the zero: capacity - 1 would wrap
  // to the whole text.
  if (!dest || capacity == 0) return 0;
  const size_t n = std::min(text.size(), size_t(capacity) - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
  return 1;
}

}  // namespace quarn
