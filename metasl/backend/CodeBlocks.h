// The braces of the generated GLSL: a block opens with "{" on a line of its
// own and one indentation more, and closes with "}" on a line of its own.
// Shared by the code generator and the helper definitions.
#pragma once
#include "metasl/backend/CodeWriter.h"

namespace quarn {

inline void openBlock(CodeWriter& w) { w.writeLine("{").newLine().indent(); }
inline void closeBlock(CodeWriter& w) { w.unindent().write("}").newLine(); }

}  // namespace quarn
