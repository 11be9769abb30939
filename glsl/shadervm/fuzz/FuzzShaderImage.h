// The fuzz target's byte image of a compiled shader: the record fields as raw
// numbers (so that mutations reach every check of the structure check), then
// the code area. Little-endian:
//   u8 function count, u8 global count, u8 struct count, i8 entry,
//   31 x i8 bindings (header bytes 72 + 4 k), u16 code size,
//   per struct: u16 size, u8 member count, then the members as variables;
//   per global: a variable;
//   per function: u8 parameters, u8 locals, u16 code offset, u16 code length,
//                 i8 native index, i8 result, then the locals as variables;
//   the code (code size bytes).
// A variable: i16 type, u8 flags, u8 array length, u16 size, u16 offset.
// decode() makes a record the image owns; encode() the image of a record.
#pragma once
#include "glsl/shadervm/CompiledShader.h"
#include "glsl/shadervm/ShaderStructureCheck.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace shadervm {

class FuzzShaderImage {
public:
  // Null when the bytes end before the record does.
  static std::unique_ptr<FuzzShaderImage> decode(const uint8_t* data, size_t size);
  static std::vector<uint8_t> encode(const CompiledShader& shader, const ShaderExtent& extent);

  const CompiledShader* shader() const { return &header; }
  ShaderExtent extent() const { return {code.size(), uint32_t(structs.size())}; }

private:
  CompiledShader header{};
  std::vector<ShaderFunction> functions;
  std::vector<const ShaderFunction*> functionTable;
  std::vector<ShaderStructType> structs;
  std::vector<const ShaderStructType*> structTable;
  std::vector<ShaderVariable> globals;
  std::deque<std::vector<ShaderVariable>> tables;
  std::vector<uint8_t> code;
};

}  // namespace shadervm
