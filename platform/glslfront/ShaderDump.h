// A text dump of a compiled shader for developers: header, struct types,
// globals (flags, bindings), and each function's locals and disassembled
// code (offset, opcode, operands decoded by their layout). Reads only.
#pragma once
#include "glsl/shadervm/ShaderStructureCheck.h"

#include <string>

namespace glslfront {

std::string dumpShader(const shadervm::CompiledShader& shader, const shadervm::ShaderExtent& extent);

}  // namespace glslfront
