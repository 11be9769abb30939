// The renderer's GLSL dialect as the stand-in front end compiles it: the
// prelude it prepends to every shader (the host-level functions and the
// records they take), the built-in variables a read of which becomes opcode 3
// (the dialect's tr_ names and the compatibility profile's gl_ names), and the
// host functions a call of which becomes opcode 37. Tables only; any thread.
#pragma once
#include <cstdint>
#include <string_view>

namespace glslfront {

// The text glslang parses before the shader's own (its own string, so the
// shader's line numbers stay its own).
extern const char* const kDialectPrelude;

// A built-in variable: its id; where the id is bound, the header binding k
// (byte 72 + 4 k) of the global that holds its value, and the array length
// that global gets when glslang leaves the array unsized.
struct BuiltinVariable {
  std::string_view name;
  uint16_t id;
  int binding;  // -1: served into the pushed cell
  uint32_t arrayLength;
};
// Null for a name that is no built-in variable of the machine.
const BuiltinVariable* findBuiltinVariable(std::string_view name);

// A host function of the prelude: the built-in function id of opcode 37.
enum class HostResult : uint8_t {
  None,        // the machine pops every operand (light evaluation, closures)
  InFirst,     // the result replaces the first operand, the others are popped
  Reserved,    // a result cell is pushed first (occlusion without options)
};
struct HostFunction {
  uint16_t id;
  HostResult result;
  bool closure;            // the shader builds BSDF closures (kind 2)
  bool lastIsVariable;     // the last argument must be a variable the host writes into
};
// name: the function's name; argumentCount and the first argument's sampler
// dimension (1 or 2, 0 for other types) pick the overload. Null for no host function.
const HostFunction* findHostFunction(std::string_view name, int argumentCount, int samplerDimension);

// The bytes of the prelude's records that a host reads or fills: the
// closure settings of built-in functions 297-302 and 304 (slots 75-81 in
// order: diffuse, Phong, Blinn, Ward, glass, mirror, light) and the light
// result of 267 (tr_LightIterator). A shorter struct is no such record.
constexpr uint32_t kClosureRecordBytes[7] = {40, 76, 76, 76, 48, 36, 32};
constexpr uint32_t kLightRecordBytes = 28;

}  // namespace glslfront
