/*
 * Collects descriptions of struct types, globals and functions, appends code bytes to the one
 * function that is open, and finally copies everything into a BuiltShader whose records point into
 * its own storage. A struct type has to be added before a variable uses it, because sizes are
 * looked up by type code. Labels and pending jumps belong to the open function and are settled
 * when it ends. Building does not change the writer, so more can be added and built again.
 */
#include "platform/glslfront/BytecodeWriter.h"

#include "glsl/shadervm/Opcodes.h"

#include <cstring>
#include <stdexcept>

namespace glslfront {

using namespace shadervm;

// Copies the components in the host's byte order; two values give 8 bytes.
std::vector<uint8_t> componentBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

std::vector<uint8_t> intComponentBytes(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// 0 is a valid global index, so -1 marks a binding that names no global.
BytecodeWriter::BytecodeWriter() {
  for (int32_t& b : bindings) b = -1;
}

// A type code of 0 or more is an index into the added structs; a negative one is a basic type.
// Array length 0 means a single value: a 12-byte struct takes 12 bytes with length 0 and 36 with
// length 3.
uint32_t BytecodeWriter::sizeOf(const VarDesc& v) const {
  uint32_t element = 0;
  if (v.type >= 0) {
    if (size_t(v.type) >= structSizes.size()) throw std::logic_error("BytecodeWriter: unknown struct type");
    element = structSizes[size_t(v.type)];
  } else {
    element = basicTypeSize(v.type);
  }
  return element * (v.arrayLength ? v.arrayLength : 1);
}

int16_t BytecodeWriter::addStruct(const std::vector<VarDesc>& members) {
  uint32_t size = 0;
  // Measured before the struct is registered, so a member cannot have the type being defined, and
  // a throw leaves the writer unchanged.
  for (const VarDesc& m : members) size += sizeOf(m);
  structMembers.push_back(members);
  structSizes.push_back(size);
  return int16_t(structSizes.size() - 1);
}

int BytecodeWriter::addGlobal(const VarDesc& global) {
  // Called only for its check: an unknown struct type throws before the global is stored.
  sizeOf(global);
  globals.push_back(global);
  return int(globals.size() - 1);
}

// `binding` indexes the array directly, so it must lie from 0 to kBindingCount - 1. The global is
// not looked up and may be added later.
void BytecodeWriter::bindGlobal(int binding, int global) { bindings[binding] = global; }
void BytecodeWriter::setKind(uint32_t k) { kind = k; }
void BytecodeWriter::setEntry(int function) { entry = function; }

int BytecodeWriter::beginFunction(const std::vector<VarDesc>& params, const std::vector<VarDesc>& locals) {
  if (current >= 0) throw std::logic_error("BytecodeWriter: function not ended");
  Function f;
  // Parameters and locals share one index range, parameters first: with two parameters, the first
  // local has index 2.
  f.locals = params;
  f.locals.insert(f.locals.end(), locals.begin(), locals.end());
  f.paramCount = uint16_t(params.size());
  for (const VarDesc& v : f.locals) sizeOf(v);
  functions.push_back(std::move(f));
  current = int(functions.size() - 1);
  // Label ids restart with each function, so a Label must not be kept for use in the next one.
  labels.clear();
  fixups.clear();
  return current;
}

// The returned index counts the parameters too: after two parameters and one local, the new local
// is 3.
int BytecodeWriter::addLocal(const VarDesc& local) {
  if (current < 0) throw std::logic_error("BytecodeWriter: local outside a function");
  sizeOf(local);
  std::vector<VarDesc>& locals = functions[size_t(current)].locals;
  locals.push_back(local);
  return int(locals.size() - 1);
}

void BytecodeWriter::endFunction() {
  std::vector<uint8_t>& code = functions[size_t(current)].code;
  for (const Fixup& fx : fixups) {
    if (labels[size_t(fx.label)] < 0) throw std::logic_error("BytecodeWriter: label never placed");
    // Distances count from the end of the 4-byte operand. A jump opcode at byte 10 has its operand
    // at 11 and ends at 15, so a label at 20 gives 5 and a label at 4 gives -11.
    const int32_t distance = int32_t(labels[size_t(fx.label)] - int64_t(fx.at + 4));
    std::memcpy(code.data() + fx.at, &distance, 4);
  }
  // Not reached when a label is missing: the function then stays open, and build refuses to run.
  current = -1;
}

// Leaves `current` alone, so it may be called while another function is open. The parameter types
// are not checked until build measures them.
int BytecodeWriter::addNative(int16_t nativeIndex, const std::vector<VarDesc>& params, int16_t result) {
  Function f;
  f.locals = params;
  f.paramCount = uint16_t(params.size());
  f.nativeIndex = nativeIndex;
  f.result = result;
  functions.push_back(std::move(f));
  return int(functions.size() - 1);
}

// -1 means not placed yet, so a jump can name a label whose position comes later; only labels that
// a jump uses have to be placed.
BytecodeWriter::Label BytecodeWriter::newLabel() {
  labels.push_back(-1);
  return {int(labels.size() - 1)};
}

void BytecodeWriter::place(Label label) { labels[size_t(label.id)] = int64_t(functions[size_t(current)].code.size()); }

// The type of the argument decides how many bytes are written, which is why callers cast sizes and
// constants to the exact operand width. Operands follow the opcode without padding, so memcpy is
// used for the unaligned store.
template <typename T>
void BytecodeWriter::put(T value) {
  std::vector<uint8_t>& code = functions[size_t(current)].code;
  const size_t at = code.size();
  code.resize(at + sizeof value);
  std::memcpy(code.data() + at, &value, sizeof value);
}

void BytecodeWriter::begin(uint8_t opcode, int layout) {
  if (current < 0) throw std::logic_error("BytecodeWriter: code outside a function");
  // Checked before the opcode is written, so a wrong pairing leaves the code as it was.
  if (int(opcodeInfo(opcode).layout) != layout)
    throw std::logic_error("BytecodeWriter: opcode " + std::to_string(opcode) + " has another operand layout");
  put(opcode);
}

BytecodeWriter& BytecodeWriter::op(uint8_t opcode) {
  begin(opcode, int(OperandLayout::None));
  return *this;
}

BytecodeWriter& BytecodeWriter::opU8(uint8_t opcode, uint8_t value) {
  begin(opcode, int(OperandLayout::U8));
  put(value);
  return *this;
}

BytecodeWriter& BytecodeWriter::opU16(uint8_t opcode, uint16_t value) {
  begin(opcode, int(OperandLayout::U16));
  put(value);
  return *this;
}

BytecodeWriter& BytecodeWriter::opImm32(uint8_t opcode, uint32_t bits) {
  begin(opcode, int(OperandLayout::Imm32));
  put(bits);
  return *this;
}

BytecodeWriter& BytecodeWriter::pushFloat(float value) {
  uint32_t bits;
  // Keeps the bit pattern: 1.0f is written as 0x3F800000, where a conversion would give the
  // integer 1.
  std::memcpy(&bits, &value, 4);
  return opImm32(kOpPushFloat32, bits);
}

BytecodeWriter& BytecodeWriter::pushInt(int32_t value) { return opImm32(kOpPushImm32, uint32_t(value)); }

BytecodeWriter& BytecodeWriter::jump(uint8_t opcode, Label target) {
  begin(opcode, int(OperandLayout::Jump));
  // Recorded between the opcode and its operand, so the position is that of the operand; the zero
  // written next only reserves the 4 bytes that endFunction fills.
  fixups.push_back({functions[size_t(current)].code.size(), target.id});
  put(int32_t(0));
  return *this;
}

// Uses the same measure as a resolved label, so 0 leads to the next instruction; no fixup is
// recorded and endFunction leaves the value alone.
BytecodeWriter& BytecodeWriter::jumpBy(uint8_t opcode, int32_t distance) {
  begin(opcode, int(OperandLayout::Jump));
  put(distance);
  return *this;
}

// Only the number of steps goes into the code; storePathImm writes the steps themselves.
BytecodeWriter& BytecodeWriter::storePath(uint8_t opcode, uint16_t variable, uint16_t stepCount) {
  begin(opcode, int(OperandLayout::StackPath));
  put(variable);
  put(stepCount);
  return *this;
}

BytecodeWriter& BytecodeWriter::storePathImm(uint8_t opcode, uint16_t variable, const std::vector<int16_t>& steps) {
  begin(opcode, int(OperandLayout::ImmPath));
  put(variable);
  put(uint16_t(steps.size()));
  for (int16_t s : steps) put(s);
  return *this;
}

// Counts {3, 1} give five bytes: the opcode, a 16-bit 2, then 3 and 1.
BytecodeWriter& BytecodeWriter::construct(uint8_t opcode, const std::vector<uint8_t>& componentCounts) {
  begin(opcode, int(OperandLayout::Construct));
  put(uint16_t(componentCounts.size()));
  for (uint8_t c : componentCounts) put(c);
  return *this;
}

BytecodeWriter& BytecodeWriter::typeCode(uint8_t opcode, int16_t type) {
  begin(opcode, int(OperandLayout::TypeCode));
  put(type);
  return *this;
}

BytecodeWriter& BytecodeWriter::constructArray(int16_t elementType, uint16_t count) {
  begin(kOpConstructArray, int(OperandLayout::ArrayConstruct));
  put(elementType);
  put(count);
  return *this;
}

BytecodeWriter& BytecodeWriter::swizzle(uint8_t opcode, uint8_t n, uint8_t selector) {
  begin(opcode, int(OperandLayout::Swizzle));
  put(uint8_t(0));
  put(n);
  put(selector);
  return *this;
}

BytecodeWriter& BytecodeWriter::member(uint16_t structType, uint32_t memberIndex) {
  begin(kOpMember, int(OperandLayout::Member));
  put(structType);
  put(memberIndex);
  return *this;
}

BytecodeWriter& BytecodeWriter::localComponent(uint8_t n, uint8_t k, uint16_t local) {
  begin(kOpLocalComponent, int(OperandLayout::LocalComponent));
  put(n);
  put(k);
  put(local);
  return *this;
}

// Bypasses the operand layout check of begin, but still needs an open function.
BytecodeWriter& BytecodeWriter::raw(std::initializer_list<uint8_t> bytes) {
  if (current < 0) throw std::logic_error("BytecodeWriter: code outside a function");
  for (uint8_t b : bytes) put(b);
  return *this;
}

BytecodeWriter& BytecodeWriter::raw(const uint8_t* bytes, size_t count) {
  if (current < 0) throw std::logic_error("BytecodeWriter: code outside a function");
  std::vector<uint8_t>& code = functions[size_t(current)].code;
  code.insert(code.end(), bytes, bytes + count);
  return *this;
}

std::unique_ptr<BuiltShader> BytecodeWriter::build() const {
  if (current >= 0) throw std::logic_error("BytecodeWriter: function not ended");
  // The constructor is private to BuiltShader and its friend, so make_unique could not call it.
  std::unique_ptr<BuiltShader> out(new BuiltShader);
  BuiltShader& s = *out;

  // The records keep raw pointers to tables, names and initial values. These sit in deques because
  // growing a deque at its end does not move its elements; in a vector, a short string's
  // characters would move with it.
  auto makeVariables = [&](const std::vector<VarDesc>& descs, bool packOffsets) -> const ShaderVariable* {
    std::vector<ShaderVariable>& table = s.variableTables.emplace_back();
    uint32_t offset = 0;
    for (const VarDesc& d : descs) {
      ShaderVariable v{};
      v.type = d.type;
      v.flags = d.flags;
      v.arrayLength = d.arrayLength;
      v.size = sizeOf(d);
      // Members are packed without alignment: sizes 4, 12 and 4 get offsets 0, 4 and 16, matching
      // the total of 20 from addStruct. Globals and locals get 0.
      v.offset = packOffsets ? offset : 0;
      offset += v.size;
      v.name = s.names.emplace_back(d.name).c_str();
      v.initialValue = d.initial.empty() ? nullptr : s.initialValues.emplace_back(d.initial).data();
      table.push_back(v);
    }
    return table.empty() ? nullptr : table.data();
  };

  for (size_t t = 0; t < structSizes.size(); ++t) {
    ShaderStructType st{};
    st.size = structSizes[t];
    st.memberCount = uint16_t(structMembers[t].size());
    st.members = makeVariables(structMembers[t], true);
    s.structs.push_back(st);
  }
  // A separate pass, because adding to `structs` may move the records; their addresses hold only
  // once the list is complete. The functions below are treated the same way.
  for (const ShaderStructType& st : s.structs) s.structTable.push_back(&st);

  const ShaderVariable* g = makeVariables(globals, false);
  // Copied into a vector of its own, which the header points to, so changes through
  // BuiltShader::global take effect. The copied name and value pointers stay valid.
  s.globals.assign(g, g + globals.size());

  for (const Function& f : functions) {
    ShaderFunction r{};
    r.paramCount = f.paramCount;
    r.localCount = uint16_t(f.locals.size());
    r.locals = makeVariables(f.locals, false);
    // Taken before this function's code is appended: code of 10 and then 6 bytes gets offsets 0
    // and 10.
    r.codeOffset = uint32_t(s.codeBytes.size());
    r.codeLength = uint32_t(f.code.size());
    r.nativeIndex = f.nativeIndex;
    r.result = f.result;
    s.codeBytes.insert(s.codeBytes.end(), f.code.begin(), f.code.end());
    s.functions.push_back(r);
  }
  for (const ShaderFunction& f : s.functions) s.functionTable.push_back(&f);

  // Filled last, when none of the vectors it points into will grow any more.
  CompiledShader& h = s.header;
  h.version = kShaderFormatVersion;
  h.entry = int16_t(entry);
  h.functionCount = uint16_t(s.functions.size());
  h.functions = s.functionTable.empty() ? nullptr : s.functionTable.data();
  h.structTypes = s.structTable.empty() ? nullptr : s.structTable.data();
  h.code = s.codeBytes.empty() ? nullptr : s.codeBytes.data();
  h.globalCount = uint16_t(s.globals.size());
  h.globals = s.globals.empty() ? nullptr : s.globals.data();
  std::memcpy(h.bindings, bindings, sizeof bindings);
  h.kind = kind;
  return out;
}

}  // namespace glslfront
