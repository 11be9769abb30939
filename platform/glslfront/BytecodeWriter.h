// BytecodeWriter: builds compiled shaders for shadervm from short tables, the
// stand-in for the GLSL front end's code generator (tests and tools, not a
// deliverable). Describe struct types, globals (flags, initial values,
// bindings), functions with their parameters and locals, natives, and the
// code of each function as one call per opcode with its operands (labels for
// jumps); build() lays it all out as the records the machine reads. Each
// encoding call checks that the opcode has that operand layout (a wrong
// pairing throws std::logic_error). A BuiltShader owns every byte its header
// points to; it may be changed in place to make malformed records. One thread.
#pragma once
#include "glsl/shadervm/CompiledShader.h"
#include "glsl/shadervm/ShaderStructureCheck.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace glslfront {

// A global, parameter, local or member. The size follows from the type and array length.
struct VarDesc {
  VarDesc(int16_t type, std::string name, uint32_t arrayLength = 0, uint32_t flags = 0,
          std::vector<uint8_t> initial = {})
      : type(type), name(std::move(name)), arrayLength(arrayLength), flags(flags), initial(std::move(initial)) {}

  int16_t type = shadervm::kTypeFloat;
  std::string name;
  uint32_t arrayLength = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> initial;  // empty: the value starts as zero
};

// The bytes of 4-byte components (ints, floats, bools) for an initial value.
std::vector<uint8_t> componentBytes(std::initializer_list<float> values);
std::vector<uint8_t> intComponentBytes(std::initializer_list<int32_t> values);

class BuiltShader {
public:
  BuiltShader(const BuiltShader&) = delete;
  BuiltShader& operator=(const BuiltShader&) = delete;

  shadervm::CompiledShader* shader() { return &header; }
  shadervm::ShaderFunction* function(int i) { return &functions[size_t(i)]; }
  shadervm::ShaderStructType* structType(int i) { return &structs[size_t(i)]; }
  shadervm::ShaderVariable* global(int i) { return &globals[size_t(i)]; }
  // The code area (change bytes in place; its size is fixed).
  uint8_t* code() { return codeBytes.data(); }
  shadervm::ShaderExtent extent() const { return {codeBytes.size(), uint32_t(structs.size())}; }

private:
  friend class BytecodeWriter;
  BuiltShader() = default;

  shadervm::CompiledShader header{};
  std::vector<shadervm::ShaderFunction> functions;
  std::vector<const shadervm::ShaderFunction*> functionTable;
  std::vector<shadervm::ShaderStructType> structs;
  std::vector<const shadervm::ShaderStructType*> structTable;
  std::vector<shadervm::ShaderVariable> globals;
  std::deque<std::vector<shadervm::ShaderVariable>> variableTables;
  std::deque<std::string> names;
  std::deque<std::vector<uint8_t>> initialValues;
  std::vector<uint8_t> codeBytes;
};

class BytecodeWriter {
public:
  struct Label {
    int id;
  };

  BytecodeWriter();

  // A struct type of these members, packed in order; returns its type code.
  int16_t addStruct(const std::vector<VarDesc>& members);
  int addGlobal(const VarDesc& global);
  // Binding k (header byte 72 + 4 k) names `global`.
  void bindGlobal(int binding, int global);
  void setKind(uint32_t kind);
  void setEntry(int function);

  // A bytecode function; the encoding calls that follow write its code until endFunction.
  int beginFunction(const std::vector<VarDesc>& params, const std::vector<VarDesc>& locals = {});
  // One more local of the current function; returns its index.
  int addLocal(const VarDesc& local);
  void endFunction();
  // A function without code: a native (index 0 or more) or, with -1, a bytecode function of length 0.
  int addNative(int16_t nativeIndex, const std::vector<VarDesc>& params, int16_t result = shadervm::kNoNativeResult);

  Label newLabel();
  void place(Label label);

  // One call per operand layout (Opcodes.h); each returns the writer.
  BytecodeWriter& op(uint8_t opcode);
  BytecodeWriter& opU8(uint8_t opcode, uint8_t value);
  BytecodeWriter& opU16(uint8_t opcode, uint16_t value);
  BytecodeWriter& opImm32(uint8_t opcode, uint32_t bits);
  BytecodeWriter& pushFloat(float value);  // opcode 18
  BytecodeWriter& pushInt(int32_t value);  // opcode 17
  BytecodeWriter& jump(uint8_t opcode, Label target);
  BytecodeWriter& jumpBy(uint8_t opcode, int32_t distance);  // a raw distance
  BytecodeWriter& storePath(uint8_t opcode, uint16_t variable, uint16_t stepCount);
  BytecodeWriter& storePathImm(uint8_t opcode, uint16_t variable, const std::vector<int16_t>& steps);
  BytecodeWriter& construct(uint8_t opcode, const std::vector<uint8_t>& componentCounts);
  BytecodeWriter& typeCode(uint8_t opcode, int16_t type);
  BytecodeWriter& constructArray(int16_t elementType, uint16_t count);
  BytecodeWriter& swizzle(uint8_t opcode, uint8_t n, uint8_t selector);
  BytecodeWriter& member(uint16_t structType, uint32_t memberIndex);
  BytecodeWriter& localComponent(uint8_t n, uint8_t k, uint16_t local);
  // Bytes as they are, for malformed code.
  BytecodeWriter& raw(std::initializer_list<uint8_t> bytes);
  BytecodeWriter& raw(const uint8_t* bytes, size_t count);

  std::unique_ptr<BuiltShader> build() const;

private:
  struct Function {
    std::vector<VarDesc> locals;  // parameters first
    uint16_t paramCount = 0;
    int16_t nativeIndex = shadervm::kBytecodeFunction;
    int16_t result = shadervm::kNoNativeResult;
    std::vector<uint8_t> code;
  };
  struct Fixup {
    size_t at;
    int label;
  };

  void begin(uint8_t opcode, int layout);
  template <typename T>
  void put(T value);
  uint32_t sizeOf(const VarDesc& v) const;

  std::vector<std::vector<VarDesc>> structMembers;
  std::vector<uint32_t> structSizes;
  std::vector<VarDesc> globals;
  std::vector<Function> functions;
  int32_t bindings[shadervm::kBindingCount];
  uint32_t kind = 0;
  int entry = 0;
  int current = -1;
  std::vector<int64_t> labels;  // byte position in the current function, or -1
  std::vector<Fixup> fixups;
};

}  // namespace glslfront
