#include "glsl/shadervm/ShaderStructureCheck.h"

#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/ShaderMachine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace shadervm {

namespace {

constexpr uint32_t kMaxComponents = 16;  // a cell's inline value: 16 components of 4 bytes
constexpr uint32_t kMaxMatrixDimension = 4;

class Checker {
public:
  Checker(const CompiledShader& s, const ShaderExtent& e, StructureCheckResult& r) : shader(s), extent(e), result(r) {}

  bool run();

private:
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(result.reason, sizeof result.reason, format, args);
    va_end(args);
    result.ok = false;
    return false;
  }

  bool checkVariable(const ShaderVariable& v, const char* what, int owner, int index);
  bool checkStructs();
  bool checkGlobals();
  bool checkFunction(int index);
  bool checkCode(int index, const ShaderFunction& f);

  const CompiledShader& shader;
  const ShaderExtent& extent;
  StructureCheckResult& result;
};

template <typename T>
T read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool endsFunction(uint8_t op) {
  return op == kOpJump || op == kOpReturn || op == kOpReturnValue || op == kOpReturnValue2 || op == kOpDiscard ||
         op == kOpHalt || op == kOpNotImplemented;
}

// The u8 operand of the value opcodes that is a component count or a matrix dimension.
uint32_t componentLimit(uint8_t op) {
  if ((op >= 89 && op <= 91) || op == 115) return kMaxMatrixDimension;
  if ((op >= 66 && op <= 185) || (op >= 189 && op <= 192) || op >= 202) return kMaxComponents;
  return 0;  // 13, 16, 48, modes and unused bytes: any value
}

bool Checker::checkVariable(const ShaderVariable& v, const char* what, int owner, int index) {
  uint64_t element = 0;
  if (v.type >= 0) {
    if (uint32_t(v.type) >= extent.structCount)
      return fail("%s %d variable %d: struct type %d past the %u struct types", what, owner, index, v.type,
                  extent.structCount);
    element = shader.structTypes[v.type]->size;
  } else {
    element = basicTypeSize(v.type);
  }
  const uint64_t expected = element * (v.arrayLength ? v.arrayLength : 1);
  if (v.size != expected)
    return fail("%s %d variable %d: size %u does not match type %d (%llu bytes)", what, owner, index, v.size, v.type,
                static_cast<unsigned long long>(expected));
  return true;
}

bool Checker::checkStructs() {
  if (extent.structCount && !shader.structTypes) return fail("struct type table missing for %u types", extent.structCount);
  for (uint32_t t = 0; t < extent.structCount; ++t)
    if (!shader.structTypes[t]) return fail("struct type %u missing", t);
  for (uint32_t t = 0; t < extent.structCount; ++t) {
    const ShaderStructType& st = *shader.structTypes[t];
    if (st.memberCount && !st.members) return fail("struct type %u: member table missing", t);
    for (int m = 0; m < st.memberCount; ++m) {
      const ShaderVariable& member = st.members[m];
      if (!checkVariable(member, "struct type", int(t), m)) return false;
      if (uint64_t(member.offset) + member.size > st.size)
        return fail("struct type %u member %d: bytes %u..%llu past the struct's %u", t, m, member.offset,
                    static_cast<unsigned long long>(uint64_t(member.offset) + member.size), st.size);
    }
  }
  return true;
}

bool Checker::checkGlobals() {
  if (shader.globalCount && !shader.globals) return fail("global table missing for %u globals", shader.globalCount);
  if (shader.globalCount > kCellCapacity)
    return fail("%u globals do not fit the machine's %d cells", shader.globalCount, kCellCapacity);
  for (int g = 0; g < shader.globalCount; ++g) {
    if (!checkVariable(shader.globals[g], "globals", 0, g)) return false;
    if (!shader.globals[g].name) return fail("global %d has no name", g);
  }
  for (int b = 0; b < kBindingCount; ++b) {
    const int32_t index = shader.bindings[b];
    if (index != -1 && (index < 0 || index >= shader.globalCount))
      return fail("binding %d (header byte %d): global %d past the %u globals", b, 72 + 4 * b, index,
                  shader.globalCount);
  }
  return true;
}

bool Checker::checkFunction(int index) {
  const ShaderFunction* fp = shader.functions[index];
  if (!fp) return fail("function %d missing", index);
  const ShaderFunction& f = *fp;
  if (f.paramCount > f.localCount)
    return fail("function %d: %u parameters but %u locals", index, f.paramCount, f.localCount);
  if (f.localCount && !f.locals) return fail("function %d: local table missing", index);
  for (int l = 0; l < f.localCount; ++l)
    if (!checkVariable(f.locals[l], "function", index, l)) return false;
  if (f.nativeIndex != kBytecodeFunction) {
    if (f.result >= 0 && uint32_t(f.result) >= extent.structCount)
      return fail("function %d: native result struct type %d past the %u struct types", index, f.result,
                  extent.structCount);
    if (index == shader.entry) return fail("function %d: the entry function is native", index);
    return true;
  }
  if (f.codeLength == 0) {
    if (index == shader.entry) return fail("function %d: the entry function has no bytecode", index);
    return true;
  }
  if (!shader.code) return fail("function %d: no code area", index);
  if (uint64_t(f.codeOffset) + f.codeLength > extent.codeSize)
    return fail("function %d: code bytes %u..%llu past the code area's %llu", index, f.codeOffset,
                static_cast<unsigned long long>(uint64_t(f.codeOffset) + f.codeLength),
                static_cast<unsigned long long>(extent.codeSize));
  if (index == shader.entry && shader.globalCount + uint32_t(f.localCount) > uint32_t(kCellCapacity))
    return fail("function %d: %u globals and %u locals do not fit the machine's %d cells", index, shader.globalCount,
                f.localCount, kCellCapacity);
  return checkCode(index, f);
}

bool Checker::checkCode(int index, const ShaderFunction& f) {
  const uint8_t* code = shader.code + f.codeOffset;
  const uint32_t length = f.codeLength;
  std::vector<bool> starts(length, false);
  struct JumpRecord {
    uint32_t at;
    int64_t target;
  };
  std::vector<JumpRecord> jumps;
  uint32_t pc = 0;
  uint8_t last = 0;
  while (pc < length) {
    const uint32_t at = pc;
    starts[at] = true;
    const uint8_t op = code[pc++];
    last = op;
    const OpcodeInfo info = opcodeInfo(op);
    if (info.layout == OperandLayout::Illegal) return fail("function %d byte %u: illegal opcode %u", index, at, op);
    uint64_t need = fixedOperandBytes(info.layout);
    if (pc + need > length)
      return fail("function %d byte %u: operands of opcode %u past the code's end (%u bytes)", index, at, op, length);
    const uint8_t* operand = code + pc;
    if (info.layout == OperandLayout::ImmPath) need += 2ull * read<uint16_t>(operand + 2);
    if (info.layout == OperandLayout::Construct) need += read<uint16_t>(operand);
    if (pc + need > length)
      return fail("function %d byte %u: operands of opcode %u past the code's end (%u bytes)", index, at, op, length);

    uint32_t ref = 0;  // the index operand of the role
    switch (info.layout) {
      case OperandLayout::U16:
      case OperandLayout::StackPath:
      case OperandLayout::ImmPath: ref = read<uint16_t>(operand); break;
      case OperandLayout::LocalComponent: ref = read<uint16_t>(operand + 2); break;
      default: break;
    }
    switch (info.role) {
      case OperandRole::Local:
        if (ref >= f.localCount)
          return fail("function %d byte %u: local %u past the %u locals", index, at, ref, f.localCount);
        break;
      case OperandRole::Global:
        if (ref >= shader.globalCount)
          return fail("function %d byte %u: global %u past the %u globals", index, at, ref, shader.globalCount);
        break;
      case OperandRole::Function:
        if (ref >= shader.functionCount)
          return fail("function %d byte %u: call of function %u past the %u functions", index, at, ref,
                      shader.functionCount);
        break;
      case OperandRole::None: break;
    }

    switch (info.layout) {
      case OperandLayout::Jump:
        jumps.push_back({at, int64_t(pc) + 4 + read<int32_t>(operand)});
        break;
      case OperandLayout::U8:
        if (const uint32_t limit = componentLimit(op); limit && operand[0] > limit)
          return fail("function %d byte %u: count %u of opcode %u above %u", index, at, operand[0], op, limit);
        break;
      case OperandLayout::Construct:
        for (uint32_t k = 0; k < read<uint16_t>(operand); ++k)
          if (operand[2 + k] > kMaxComponents)
            return fail("function %d byte %u: operand %u supplies %u components", index, at, k, operand[2 + k]);
        break;
      case OperandLayout::Swizzle:
        if (operand[1] > 4) return fail("function %d byte %u: swizzle of %u components", index, at, operand[1]);
        break;
      case OperandLayout::LocalComponent:
        if (operand[0] > kMaxComponents || operand[1] >= kMaxComponents)
          return fail("function %d byte %u: component %u of %u", index, at, operand[1], operand[0]);
        break;
      case OperandLayout::TypeCode:
      case OperandLayout::ArrayConstruct: {
        const int16_t type = read<int16_t>(operand);
        if ((op == kOpConstructStruct && type < 0) || (type >= 0 && uint32_t(type) >= extent.structCount))
          return fail("function %d byte %u: struct type %d past the %u struct types", index, at, type,
                      extent.structCount);
        break;
      }
      case OperandLayout::Member: {
        const uint16_t type = read<uint16_t>(operand);
        const uint32_t member = read<uint32_t>(operand + 2);
        if (type >= extent.structCount)
          return fail("function %d byte %u: struct type %u past the %u struct types", index, at, type,
                      extent.structCount);
        if (member >= shader.structTypes[type]->memberCount)
          return fail("function %d byte %u: member %u past the %u members of struct type %u", index, at, member,
                      shader.structTypes[type]->memberCount, type);
        break;
      }
      default: break;
    }
    pc += uint32_t(need);
  }
  for (const JumpRecord& j : jumps)
    if (j.target < 0 || j.target >= int64_t(length) || !starts[size_t(j.target)])
      return fail("function %d byte %u: jump to byte %lld outside the function's %u bytes of instructions", index,
                  j.at, static_cast<long long>(j.target), length);
  if (!endsFunction(last)) return fail("function %d: the code runs past its end (last opcode %u)", index, last);
  return true;
}

bool Checker::run() {
  if (const int32_t code = verifyShaderHeader(&shader)) return fail("header: %s", errorString(uint32_t(code)));
  if (!checkStructs() || !checkGlobals()) return false;
  for (int i = 0; i < shader.functionCount; ++i)
    if (!checkFunction(i)) return false;
  return true;
}

}  // namespace

bool vmShaderStructureCheck(const CompiledShader* shader, const ShaderExtent& extent, StructureCheckResult* result) {
  StructureCheckResult local;
  StructureCheckResult& r = result ? *result : local;
  r.ok = true;
  r.reason[0] = '\0';
  if (!shader) {
    std::snprintf(r.reason, sizeof r.reason, "header: %s", errorString(kVmInvalidShader));
    r.ok = false;
    return false;
  }
  return Checker(*shader, extent, r).run();
}

}  // namespace shadervm
