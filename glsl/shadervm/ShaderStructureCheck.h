// The structure check of a compiled shader that came from outside (a .pfrag
// archive read from disk): the machine trusts its producer, so a loader runs
// this after vmCompiledShaderVerify and refuses a record that fails it. It
// checks that every function's code lies inside the code area, every local,
// global, function, struct and member index and every jump target inside its
// table or function, every operand inside its function's code, component
// counts inside a cell, sizes consistent with type codes, and each function's
// operand stack: no instruction reads below its locals or a cell of another
// kind (basic value, buffer reference, uncounted copy) than it takes, calls of
// value-returning functions reserve their result cell, jump targets are
// reached with one stack and returns leave only their value. The record has
// no field for the code area's size or the struct type count: the loader
// passes them. Not exported; the front end links the same code statically.
// Reads only; any thread.
#pragma once
#include "glsl/shadervm/CompiledShader.h"

namespace shadervm {

struct ShaderExtent {
  uint64_t codeSize;     // bytes from the code base
  uint32_t structCount;  // entries of the struct type table
};

struct StructureCheckResult {
  bool ok;
  char reason[200];  // why the record was refused, naming the function, variable or byte
};

// True when the record is sound; otherwise false with the reason in result.
bool vmShaderStructureCheck(const CompiledShader* shader, const ShaderExtent& extent, StructureCheckResult* result);

}  // namespace shadervm
