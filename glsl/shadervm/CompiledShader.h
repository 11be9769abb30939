// The compiled-shader records shared with the GLSL front end: a header with
// tables of functions, struct types and globals, one code area, and the
// binding indices of the globals the machine feeds from the host or reads
// back. Every offset below is part of the interface (checked at compile
// time). The producer owns the records; the machine reads them in place and
// never copies, changes or frees them. Fields named producer* are not read.
#pragma once
#include <cstddef>
#include <cstdint>

namespace shadervm {

// Type codes: 0 or more names a struct type (index into the struct type table).
enum TypeCode : int16_t {
  kTypeBool = -100,
  kTypeInt = -99,
  kTypeFloat = -98,
  kTypeVec2 = -97,
  kTypeVec3 = -96,
  kTypeVec4 = -95,
  kTypeIVec2 = -94,
  kTypeIVec3 = -93,
  kTypeIVec4 = -92,
  kTypeBVec2 = -91,
  kTypeBVec3 = -90,
  kTypeBVec4 = -89,
  kTypeMat2 = -88,
  kTypeMat3 = -87,
  kTypeMat4 = -86,
  kTypeFirstHandle = -85,
  kTypeLastHandle = -78,
};

// Size in bytes of one value of a basic (negative) type code; 0 for a code
// that names no basic type.
uint32_t basicTypeSize(int16_t type);
// float, vec2..vec4 and mat2..mat4: the types whose whole inline value is cleared.
bool isFloatFamilyType(int16_t type);

// Variable flags: bit 0 or 1 marks a global the host supplies on every load.
constexpr uint32_t kVarHostSupplied = 0x3;
constexpr uint32_t kVarUniform = 0x1;

// A global, a function's local or a struct's member (40 bytes).
struct ShaderVariable {
  int16_t type;
  uint16_t producer0;
  uint32_t flags;
  uint32_t arrayLength;  // 0: not an array
  uint32_t size;         // the whole value in bytes (all elements of an array)
  uint32_t offset;       // a struct member's byte offset in its struct
  uint32_t producer1;
  const char* name;
  const void* initialValue;  // `size` bytes, or null for a value that starts as zero
};

// Buffer variables (structs and arrays) live in value buffers, the others inline in a cell.
inline bool isBufferVariable(const ShaderVariable& v) { return v.type >= 0 || v.arrayLength != 0; }

// A function (40 bytes). Parameters are locals 0 .. paramCount - 1.
struct ShaderFunction {
  uint16_t producer0;
  uint16_t paramCount;
  uint16_t localCount;
  uint16_t producer1;
  const ShaderVariable* locals;
  uint64_t producer2;
  uint32_t codeOffset;  // from the code base
  uint32_t codeLength;  // 0: no bytecode
  uint32_t producer3;
  int16_t nativeIndex;  // -1: bytecode; else an index into the host's native table
  int16_t result;       // natives: -1 none, >= 0 struct type, other negative a basic type
};

constexpr int16_t kBytecodeFunction = -1;
constexpr int16_t kNoNativeResult = -1;

struct ShaderStructType {
  uint64_t producer0;
  uint32_t size;
  uint16_t memberCount;
  uint16_t producer1;
  const ShaderVariable* members;
};

// The binding indices at header offset 72 + 4 k: each a global index or -1.
constexpr int kBindingCount = 31;
constexpr int kColourOutputBinding = 26;  // header offset 176, handed to callback slot 0
constexpr int kDepthOutputBinding = 27;   // header offset 180, handed to callback slot 1
// The built-in variable each binding serves (0 for the two outputs).
extern const int kBindingBuiltinIds[kBindingCount];

constexpr uint16_t kShaderFormatVersion = 1;
// Shader kind at byte 196 (read by the host): closures.
constexpr uint32_t kShaderKindClosures = 2;

// The header (256 bytes: the machine reads the first 196).
struct CompiledShader {
  uint16_t version;
  int16_t entry;
  uint16_t functionCount;
  uint16_t producer0;
  const ShaderFunction* const* functions;
  uint64_t producer1;
  const ShaderStructType* const* structTypes;
  uint64_t producer2;
  const uint8_t* code;
  uint16_t globalCount;
  uint8_t producer3[6];
  const ShaderVariable* globals;
  uint64_t producer4;
  int32_t bindings[kBindingCount];
  uint32_t kind;
  uint8_t producer5[56];
};

static_assert(sizeof(ShaderVariable) == 40 && offsetof(ShaderVariable, flags) == 4 &&
              offsetof(ShaderVariable, arrayLength) == 8 && offsetof(ShaderVariable, size) == 12 &&
              offsetof(ShaderVariable, offset) == 16 && offsetof(ShaderVariable, name) == 24 &&
              offsetof(ShaderVariable, initialValue) == 32);
static_assert(sizeof(ShaderFunction) == 40 && offsetof(ShaderFunction, paramCount) == 2 &&
              offsetof(ShaderFunction, localCount) == 4 && offsetof(ShaderFunction, locals) == 8 &&
              offsetof(ShaderFunction, codeOffset) == 24 && offsetof(ShaderFunction, codeLength) == 28 &&
              offsetof(ShaderFunction, nativeIndex) == 36 && offsetof(ShaderFunction, result) == 38);
static_assert(offsetof(ShaderStructType, size) == 8 && offsetof(ShaderStructType, memberCount) == 12 &&
              offsetof(ShaderStructType, members) == 16);
static_assert(sizeof(CompiledShader) == 256 && offsetof(CompiledShader, entry) == 2 &&
              offsetof(CompiledShader, functionCount) == 4 && offsetof(CompiledShader, functions) == 8 &&
              offsetof(CompiledShader, structTypes) == 24 && offsetof(CompiledShader, code) == 40 &&
              offsetof(CompiledShader, globalCount) == 48 && offsetof(CompiledShader, globals) == 56 &&
              offsetof(CompiledShader, bindings) == 72 && offsetof(CompiledShader, kind) == 196);

// The header checks every run repeats: 0, or 2 (null shader or function
// table), 4 (version), 5 (entry index).
int32_t verifyShaderHeader(const CompiledShader* shader);

}  // namespace shadervm
