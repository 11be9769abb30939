/*
 * Allocates code generators for the host, answering null when memory runs out so that
 * std::bad_alloc stays inside the library.
 */
#include "metasl/backend/CompilerBackendImpl.h"

#include "metasl/backend/GLSLCompiler.h"

#include <new>

namespace quarn {

CodeGenerator* CompilerBackendImpl::createCodeGenerator(int kind) {
  if (kind != kGLSLCodeGenerator) return nullptr;
  try {
    return new GLSLCompiler;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace quarn
