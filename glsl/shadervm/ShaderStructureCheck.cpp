/*
 * Decides whether a compiled shader's tables and bytecode are consistent before a machine runs
 * them, and reports the first inconsistency as text. The check goes from the header to struct
 * types, globals and functions, and later stages index tables that earlier ones have bounded, so
 * the order matters. Each bytecode function is first decoded linearly into a list of instructions,
 * with operands and jump targets checked. Once every function is decoded, a second pass follows
 * the control flow with a simulated operand stack of cell kinds. Both passes share the decoded
 * list, and a failure at any point ends the check.
 */
#include "glsl/shadervm/ShaderStructureCheck.h"

#include "glsl/shadervm/BuiltinVariables.h"
#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/ShaderMachine.h"
#include "glsl/shadervm/ValueOperands.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace shadervm {

namespace {

// The operand stack's cells as the code uses them (see Checker::checkStack).
enum Kind : uint8_t { kBasic, kBuffer, kBorrowed };
// Indexed by Kind, so the order must match the enumerators.
const char* const kKindNames[] = {"a basic value", "a struct or array value", "an uncounted copy"};

// Holds references to the shader, the extent and the result, so these must outlive the object. The
// methods return false once a reason has been written, and callers pass that straight up.
class Checker {
public:
  Checker(const CompiledShader& s, const ShaderExtent& e, StructureCheckResult& r) : shader(s), extent(e), result(r) {}

  bool run();

private:
  // Returns false so that a check can end in one expression, as in "condition || fail(...)". A
  // long reason is cut to the buffer's size. The attribute counts the hidden object as argument 1,
  // which makes the format argument 2.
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
  bool checkStack(int index);
  bool analyse(int index);
  Kind builtinKind(uint32_t id) const;
  bool builtinFunctionStack(uint32_t id, std::vector<Kind>& st, int index, uint32_t at);

  // One decoded instruction of the function being checked.
  struct Instruction {
    uint32_t at;
    uint8_t op;
    // Points into the shader's own code at the byte after the opcode; it may be unaligned, so
    // wider values go through read.
    const uint8_t* operand;
    int64_t target;  // jump target, or -1
  };
  // What checkCode learns about one function and checkStack completes. The code list stays empty
  // for a native function or one without bytecode, and analyse then accepts it without a walk.
  struct Decoded {
    std::vector<Instruction> code;
    bool returnsValue = false;
    int state = 0;  // 0 not analysed, 1 being analysed, 2 done
    Kind returnKind = kBasic;
  };

  const CompiledShader& shader;
  std::vector<Decoded> decoded;
  const ShaderExtent& extent;
  StructureCheckResult& result;
};

// Copies the bytes because operands are packed without alignment and a direct load through a cast
// pointer would not be valid.
template <typename T>
T read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// True for opcodes after which the following byte is not executed. An unconditional jump qualifies
// because its target is checked separately; a conditional one does not, since it can fall through.
bool endsFunction(uint8_t op) {
  return op == kOpJump || op == kOpReturn || op == kOpReturnValue || op == kOpReturnValue2 || op == kOpDiscard ||
         op == kOpHalt || op == kOpNotImplemented;
}

// The u8 operand of the value opcodes that is a component count or a matrix dimension.
uint32_t componentLimit(uint8_t op) {
  // The matrix opcodes also lie inside the wider range below, so their smaller limit has to be
  // tested first.
  if ((op >= 89 && op <= 91) || op == 115) return kMaxMatrixDimension;
  if ((op >= 66 && op <= 185) || (op >= 189 && op <= 192) || op >= 202) return kCellComponents;
  return 0;  // 13, 16, 48, modes and unused bytes: any value
}

// A type of 0 or more is a struct index and a negative one a basic type. The struct table is
// dereferenced here, so checkStructs must have confirmed its entries before any variable is
// checked.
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
  // An arrayLength of 0 means a single value, so a 48-byte struct needs size 48 with length 0 and
  // 144 with length 3. The 64-bit product keeps a large array from wrapping round to a matching
  // size.
  const uint64_t expected = element * (v.arrayLength ? v.arrayLength : 1);
  if (v.size != expected)
    return fail("%s %d variable %d: size %u does not match type %d (%llu bytes)", what, owner, index, v.size, v.type,
                static_cast<unsigned long long>(expected));
  return true;
}

bool Checker::checkStructs() {
  if (extent.structCount && !shader.structTypes) return fail("struct type table missing for %u types", extent.structCount);
  // The pointers get a pass of their own because a member may name a struct type later in the
  // table, which checkVariable then reads.
  for (uint32_t t = 0; t < extent.structCount; ++t)
    if (!shader.structTypes[t]) return fail("struct type %u missing", t);
  for (uint32_t t = 0; t < extent.structCount; ++t) {
    const ShaderStructType& st = *shader.structTypes[t];
    if (st.memberCount && !st.members) return fail("struct type %u: member table missing", t);
    for (int m = 0; m < st.memberCount; ++m) {
      const ShaderVariable& member = st.members[m];
      if (!checkVariable(member, "struct type", int(t), m)) return false;
      // The sum is taken in 64 bits so that it cannot wrap. A member at offset 12 with size 8 ends
      // at 20 and is refused in a 16-byte struct.
      if (uint64_t(member.offset) + member.size > st.size)
        return fail("struct type %u member %d: bytes %u..%llu past the struct's %u", t, m, member.offset,
                    static_cast<unsigned long long>(uint64_t(member.offset) + member.size), st.size);
    }
  }
  return true;
}

bool Checker::checkGlobals() {
  if (shader.globalCount && !shader.globals) return fail("global table missing for %u globals", shader.globalCount);
  // Globals occupy the first cells, so exactly 2000 still pass here; the entry function's locals
  // are added to the count in checkFunction.
  if (shader.globalCount > kCellCapacity)
    return fail("%u globals do not fit the machine's %d cells", shader.globalCount, kCellCapacity);
  for (int g = 0; g < shader.globalCount; ++g) {
    if (!checkVariable(shader.globals[g], "globals", 0, g)) return false;
    if (!shader.globals[g].name) return fail("global %d has no name", g);
  }
  for (int b = 0; b < kBindingCount; ++b) {
    const int32_t index = shader.bindings[b];
    // A binding of -1 means that no global is bound; other values must index the global table,
    // since builtinKind and the machine use them as indices.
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
  // Parameters are the first locals, so a function cannot have more of them than locals.
  if (f.paramCount > f.localCount)
    return fail("function %d: %u parameters but %u locals", index, f.paramCount, f.localCount);
  if (f.localCount && !f.locals) return fail("function %d: local table missing", index);
  for (int l = 0; l < f.localCount; ++l)
    if (!checkVariable(f.locals[l], "function", index, l)) return false;
  // A native function has no bytecode to decode, so only its result type is checked. It cannot be
  // the entry, because startRun points frame 0 at the entry's bytecode.
  if (f.nativeIndex != kBytecodeFunction) {
    if (f.result >= 0 && uint32_t(f.result) >= extent.structCount)
      return fail("function %d: native result struct type %d past the %u struct types", index, f.result,
                  extent.structCount);
    if (index == shader.entry) return fail("function %d: the entry function is native", index);
    return true;
  }
  // An empty body is accepted for a function that is merely called, and its decoded list stays
  // empty.
  if (f.codeLength == 0) {
    if (index == shader.entry) return fail("function %d: the entry function has no bytecode", index);
    return true;
  }
  if (!shader.code) return fail("function %d: no code area", index);
  // Widening before the addition keeps an offset near the top of 32 bits from wrapping back into
  // range.
  if (uint64_t(f.codeOffset) + f.codeLength > extent.codeSize)
    return fail("function %d: code bytes %u..%llu past the code area's %llu", index, f.codeOffset,
                static_cast<unsigned long long>(uint64_t(f.codeOffset) + f.codeLength),
                static_cast<unsigned long long>(extent.codeSize));
  // Only the entry function has a fixed place, directly behind the globals, so only its locals can
  // be counted here. The position of other frames depends on the calls made during the run.
  if (index == shader.entry && shader.globalCount + uint32_t(f.localCount) > uint32_t(kCellCapacity))
    return fail("function %d: %u globals and %u locals do not fit the machine's %d cells", index, shader.globalCount,
                f.localCount, kCellCapacity);
  return checkCode(index, f);
}

// Decodes from the first byte to the last, one instruction after another, whether or not control
// reaches it. The resulting list and the set of instruction starts are what jump checking and
// checkStack rely on.
bool Checker::checkCode(int index, const ShaderFunction& f) {
  const uint8_t* code = shader.code + f.codeOffset;
  const uint32_t length = f.codeLength;
  std::vector<bool> starts(length, false);
  struct JumpRecord {
    uint32_t at;
    int64_t target;
  };
  std::vector<JumpRecord> jumps;
  Decoded& out = decoded[size_t(index)];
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
    // The fixed part must lie inside the code before the counts in it are read below; the second
    // test then covers the variable part that those counts announce.
    if (pc + need > length)
      return fail("function %d byte %u: operands of opcode %u past the code's end (%u bytes)", index, at, op, length);
    const uint8_t* operand = code + pc;
    out.code.push_back({at, op, operand, -1});
    if (op == kOpReturnValue || op == kOpReturnValue2) out.returnsValue = true;
    // An immediate path of 3 steps takes 4 + 6 = 10 bytes, and a constructor of 3 operands takes 2
    // + 3 = 5.
    if (info.layout == OperandLayout::ImmPath) need += 2ull * read<uint16_t>(operand + 2);
    if (info.layout == OperandLayout::Construct) need += read<uint16_t>(operand);
    if (pc + need > length)
      return fail("function %d byte %u: operands of opcode %u past the code's end (%u bytes)", index, at, op, length);

    uint32_t ref = 0;  // the index operand of the role
    switch (info.layout) {
      case OperandLayout::U16:
      case OperandLayout::StackPath:
      case OperandLayout::ImmPath: ref = read<uint16_t>(operand); break;
      // Two single bytes precede the local's index in this layout, hence the offset of 2.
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
        // pc still stands at the operand, so the 4 moves the base past it. A jump at byte 10 with
        // distance -15 gives 11 + 4 - 15 = 0, the function's first byte. The target is held in 64
        // bits, so the addition cannot overflow.
        jumps.push_back({at, int64_t(pc) + 4 + read<int32_t>(operand)});
        out.code.back().target = jumps.back().target;
        break;
      case OperandLayout::U8:
        // A limit of 0 stands for no limit. For the other opcodes the count bounds loops over a
        // cell's components, so a larger one would run past the cell.
        if (const uint32_t limit = componentLimit(op); limit && operand[0] > limit)
          return fail("function %d byte %u: count %u of opcode %u above %u", index, at, operand[0], op, limit);
        break;
      case OperandLayout::Construct:
        for (uint32_t k = 0; k < read<uint16_t>(operand); ++k)
          if (operand[2 + k] > kCellComponents)
            return fail("function %d byte %u: operand %u supplies %u components", index, at, k, operand[2 + k]);
        break;
      case OperandLayout::Swizzle:
        if (operand[1] > 4) return fail("function %d byte %u: swizzle of %u components", index, at, operand[1]);
        break;
      case OperandLayout::LocalComponent:
        // The first byte is a count and may equal the cell's component total, whereas the second
        // is an index and must stay below it.
        if (operand[0] > kCellComponents || operand[1] >= kCellComponents)
          return fail("function %d byte %u: component %u of %u", index, at, operand[1], operand[0]);
        break;
      case OperandLayout::TypeCode:
      case OperandLayout::ArrayConstruct: {
        const int16_t type = read<int16_t>(operand);
        // Constructing a struct requires a struct index. The other two opcodes also take a
        // negative code, which stands for a basic element type.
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
        // The struct index has just been bounded, so its member count can be read; checkStack
        // later indexes the member table with this pair without testing it again.
        if (member >= shader.structTypes[type]->memberCount)
          return fail("function %d byte %u: member %u past the %u members of struct type %u", index, at, member,
                      shader.structTypes[type]->memberCount, type);
        break;
      }
      default: break;
    }
    pc += uint32_t(need);
  }
  // Jumps wait until the whole function is decoded, since a forward target is not yet marked when
  // its jump is read. Landing inside an operand is refused because the machine would take operand
  // bytes for opcodes.
  for (const JumpRecord& j : jumps)
    if (j.target < 0 || j.target >= int64_t(length) || !starts[size_t(j.target)])
      return fail("function %d byte %u: jump to byte %lld outside the function's %u bytes of instructions", index,
                  j.at, static_cast<long long>(j.target), length);
  // Without this the machine could step from the last instruction into whatever bytes follow the
  // function.
  if (!endsFunction(last)) return fail("function %d: the code runs past its end (last opcode %u)", index, last);
  return true;
}

Kind kindOf(const ShaderVariable& v) { return isBufferVariable(v) ? kBuffer : kBasic; }

// A bound built-in variable's cell shares its global's buffer; every other
// (and one whose binding names no buffer global, which stays empty) is basic.
Kind Checker::builtinKind(uint32_t id) const {
  const BuiltinVariable b = builtinVariable(uint16_t(id));
  if (b.kind != BuiltinVariableKind::Bound) return kBasic;
  const int32_t global = shader.bindings[b.binding];
  return global >= 0 && global < shader.globalCount && isBufferVariable(shader.globals[global]) ? kBuffer : kBasic;
}

// The operands of built-in function `id`, deepest first, and what it leaves:
// how many cells it pops and the kind of the first operand afterwards.
bool Checker::builtinFunctionStack(uint32_t id, std::vector<Kind>& st, int index, uint32_t at) {
  // The operand kinds are listed deepest first. When pops is smaller than the operand count, the
  // deepest operand's cell stays and takes the result: 275 reads two cells, pops one and leaves
  // one.
  struct Shape {
    std::vector<Kind> operands;
    int32_t pops;
  };
  Shape shape;
  switch (id) {
    case 267: shape = {{kBasic, kBasic, kBasic, kBuffer}, 4}; break;
    case 275:
    case 276:
    case 277: shape = {{kBasic, kBasic}, 1}; break;
    case 278: shape = {{kBasic, kBasic, kBasic}, 2}; break;
    case 297:
    case 298:
    case 299:
    case 300:
    case 301:
    case 302:
    case 304: shape = {{kBuffer}, 1}; break;
    case 311:
    case 312: shape = {{kBasic}, 0}; break;
    case 314:  // any counted cell: it is released, then holds the float result
      // Turning a counted buffer into a basic value first lets the common comparison below accept
      // both kinds, while an uncounted copy still fails it.
      if (!st.empty() && st.back() == kBuffer) st.back() = kBasic;
      shape = {{kBasic}, 0};
      break;
    case 317: shape = {{kBuffer}, 0}; break;
    default: return true;  // stops the run with 17
  }
  const int32_t n = int32_t(shape.operands.size());
  const int32_t h = int32_t(st.size());
  if (h < n) return fail("function %d byte %u: built-in function %u needs %d cells on a stack of %d", index, at, id, n, h);
  for (int32_t k = 0; k < n; ++k)
    if (st[size_t(h - n + k)] != shape.operands[size_t(k)])
      return fail("function %d byte %u: built-in function %u finds %s where it reads %s", index, at, id,
                  kKindNames[st[size_t(h - n + k)]], kKindNames[shape.operands[size_t(k)]]);
  st.resize(size_t(h - shape.pops));
  // Nothing is popped for 317, so the top cell is still its buffer operand, which the result
  // replaces.
  if (id == 317) st.back() = kBasic;
  return true;
}

// Functions are analysed callee first, so that a call knows the kind of the
// value its callee leaves; a value-returning function that is reached again
// while it is analysed (recursion, which GLSL has not) is refused.
bool Checker::analyse(int index) {
  Decoded& d = decoded[size_t(index)];
  if (d.state == 2) return true;
  if (d.state == 1) return fail("function %d: recursive call of a function that returns a value", index);
  // Marked before the walk so that a chain of calls leading back here meets state 1 instead of
  // recursing without end. The reference d stays valid throughout, because run sizes the vector
  // once beforehand.
  d.state = 1;
  const bool ok = d.code.empty() || checkStack(index);
  d.state = 2;
  return ok;
}

// The operand stack of every instruction as a list of cell kinds: a basic
// value, a counted buffer reference, or an uncounted copy of one (opcode 33).
// No instruction reaches below the function's locals, every operand has the
// kind its opcode reads (a buffer is never written as a basic value, a basic
// value never released as a buffer), every jump target is reached with one
// stack, and a return leaves nothing but its value behind.
bool Checker::checkStack(int index) {
  const ShaderFunction& f = *shader.functions[index];
  Decoded& self = decoded[size_t(index)];
  const std::vector<Instruction>& code = self.code;
  // These three are indexed by byte offset within the function: the stack before the instruction
  // at that byte, whether it has been reached, and its position in the decoded list. Only offsets
  // where an instruction starts are used.
  std::vector<std::vector<Kind>> stackAt(f.codeLength);
  std::vector<bool> seen(f.codeLength, false);
  std::vector<size_t> slot(f.codeLength, 0);
  for (size_t i = 0; i < code.size(); ++i) slot[code[i].at] = i;
  // The walk starts at the first instruction with an empty stack; locals are not part of the
  // simulated stack, so height 0 means that the top is the last local.
  std::vector<size_t> work = {0};
  seen[0] = true;
  bool returnSeen = false;
  // The first arrival records the stack and queues the instruction; later arrivals must bring an
  // equal one. An instruction is therefore processed at most once, which ends the walk even when
  // the code loops.
  auto reach = [&](int64_t at, const std::vector<Kind>& stack) {
    if (!seen[size_t(at)]) {
      seen[size_t(at)] = true;
      stackAt[size_t(at)] = stack;
      work.push_back(slot[size_t(at)]);
      return true;
    }
    return stackAt[size_t(at)] == stack;
  };
  while (!work.empty()) {
    const Instruction& ins = code[work.back()];
    const size_t next = work.back() + 1;
    work.pop_back();
    // Works on a copy, because the recorded stack has to remain the state before the instruction
    // for later arrivals to be compared with.
    std::vector<Kind> st = stackAt[ins.at];
    const uint8_t op = ins.op;
    const int32_t h = int32_t(st.size());
    auto u8 = [&](int k) { return uint32_t(ins.operand[k]); };
    auto u16 = [&](int k) { return uint32_t(read<uint16_t>(ins.operand + k)); };
    // Measures against h, the height before the instruction, even if st has changed since.
    auto needs = [&](int32_t n) {
      return h >= n || fail("function %d byte %u: opcode %u needs %d cells on a stack of %d", index, ins.at, op, n, h);
    };
    // Operand k cells below the top has kind `kind`.
    auto expect = [&](int32_t k, Kind kind) {
          // Indexes without a bounds test, so needs must have established at least k + 1 cells
          // first.
          return st[size_t(h - 1 - k)] == kind ||
             fail("function %d byte %u: opcode %u finds %s where it reads %s", index, ins.at, op,
                  kKindNames[st[size_t(h - 1 - k)]], kKindNames[kind]);
    };
    auto basics = [&](int32_t n) {
      if (!needs(n)) return false;
      for (int32_t k = 0; k < n; ++k)
        if (!expect(k, kBasic)) return false;
      return true;
    };
    auto pop = [&](int32_t n) { st.resize(st.size() - size_t(n)); };
    bool falls = true;

    if (op == kOpLoadLocal) {
      st.push_back(kindOf(f.locals[u16(0)]));
    } else if (op == kOpLoadGlobal) {
      st.push_back(kindOf(shader.globals[u16(0)]));
    } else if (op == 3) {
      st.push_back(builtinKind(u16(0)));
    } else if (op == kOpCallBuiltin) {
      if (!builtinFunctionStack(u16(0), st, index, ins.at)) return false;
    } else if ((op >= 15 && op <= 32) || op == kOpLocalComponent) {
      st.push_back(kBasic);
    } else if (op == kOpStoreLocal || op == kOpStoreLocalKeep || op == kOpStoreGlobal) {
      const ShaderVariable& v = op == kOpStoreGlobal ? shader.globals[u16(0)] : f.locals[u16(0)];
      if (!needs(1) || !expect(0, kindOf(v))) return false;
      // The keeping store leaves its value on the stack for further use; the other two take it
      // off.
      if (op != kOpStoreLocalKeep) pop(1);
    } else if (op == kOpStoreLocalPath || op == kOpStoreGlobalPath) {
      const int32_t steps = int32_t(u16(2));
      // The steps lie above the value. With 2 steps, the two top cells must be basic, the value is
      // the third, and 3 cells go. The value may be basic or a counted buffer; for an uncounted
      // copy the call to expect supplies the failure.
      if (!needs(steps + 1) || !basics(steps) || (st[size_t(h - 1 - steps)] == kBorrowed && !expect(steps, kBuffer)))
        return false;
      pop(steps + 1);
    } else if (op == kOpStoreLocalPathImm || op == kOpStoreGlobalPathImm || op == 14) {
      // Opcodes 6 and 9 carry their path in the code, so just the value is on the stack.
      if (!needs(1) || (st.back() == kBorrowed && !expect(0, kBuffer))) return false;
      pop(1);
    } else if (op == kOpPop || op == 13) {
      const int32_t n = op == kOpPop ? 1 : int32_t(u8(0));
      if (!needs(n)) return false;
      pop(n);
    } else if (op == 33) {
      if (!needs(1)) return false;
      // Copying a buffer cell adds no reference, so the copy is marked as borrowed and the
      // original keeps its kind.
      st.push_back(st.back() == kBasic ? kBasic : kBorrowed);
    } else if (op == 34) {
      if (!needs(2)) return false;
      std::swap(st[size_t(h - 1)], st[size_t(h - 2)]);
    } else if (op == 35) {
      if (!needs(1) || (st.back() == kBorrowed && !expect(0, kBuffer))) return false;
      st.back() = kBuffer;
    } else if (op == kOpCall) {
      const uint16_t callee = uint16_t(u16(0));
      // The callee's index was bounded by checkCode, and its locals by checkFunction, before any
      // stack is analysed.
      const ShaderFunction& g = *shader.functions[callee];
      bool result = false;
      Kind resultKind = kBasic;
      if (g.nativeIndex >= 0) {
        result = g.result != kNoNativeResult;
        resultKind = g.result >= 0 ? kBuffer : kBasic;
      } else if (g.nativeIndex == kBytecodeFunction && g.codeLength) {
        if (!analyse(callee)) return false;
        result = decoded[callee].returnsValue;
        resultKind = decoded[callee].returnKind;
        // Argument k lies paramCount - 1 - k cells below the top, so with 3 parameters the first
        // argument is 2 below it. Its kind must be that of the callee's local k, because
        // parameters are the first locals.
        for (int32_t k = 0; k < g.paramCount; ++k)
          if (!needs(g.paramCount) || !expect(g.paramCount - 1 - k, kindOf(g.locals[k]))) return false;
      }
      // A callee with a result needs one more cell below the arguments, which the caller has
      // pushed as a basic value. That cell takes the result's kind, and the arguments stay on the
      // simulated stack until later instructions pop them.
      if (!needs(g.paramCount + (result ? 1 : 0))) return false;
      if (result) {
        if (!expect(g.paramCount, kBasic)) return false;
        st[size_t(h - 1 - g.paramCount)] = resultKind;
      }
    } else if (op == kOpJumpIfZero || op == 47) {
      if (!basics(1)) return false;
      pop(1);
    } else if (op == kOpJump || op == kOpDiscard || op == kOpHalt || op == kOpNotImplemented) {
      falls = false;
    } else if (op == kOpReturn) {
      // Height 0 means that only locals are left in the frame; a remaining cell could hold a
      // buffer reference that nobody would release.
      if (h != 0) return fail("function %d byte %u: return leaves %d cells on the stack", index, ins.at, h);
      falls = false;
    } else if (op == kOpReturnValue || op == kOpReturnValue2) {
      if (h != 1) return fail("function %d byte %u: return of a value with %d cells on the stack", index, ins.at, h);
      if (st[0] == kBorrowed && !expect(0, kBuffer)) return false;
      // A caller sees one result kind per function, so the returns must agree; the first one
      // reached sets it.
      if (returnSeen && st[0] != self.returnKind)
        return fail("function %d byte %u: returns values of two kinds", index, ins.at);
      returnSeen = true;
      self.returnKind = st[0];
      falls = false;
    } else if (op >= kOpFirstConstructor && op <= kOpLastConstructor) {
      const int32_t n = int32_t(u16(0));
      if (!basics(n)) return false;
      // The operands merge into the deepest cell. With n = 0 the stack stays as it is; without the
      // guard, pop(-1) would grow it by one cell.
      if (n) pop(n - 1);
    } else if (op == kOpConstructStruct || op == kOpConstructArray) {
      const int16_t type = read<int16_t>(ins.operand);
      // For an array st0 stays null, and the element count comes from the second operand, 2 bytes
      // in.
      const ShaderStructType* st0 = op == kOpConstructStruct ? shader.structTypes[type] : nullptr;
      const int32_t n = st0 ? st0->memberCount : int32_t(u16(2));
      if (!needs(n)) return false;
      for (int32_t i = 0; i < n; ++i) {
        // Struct operands must match the members one by one, with member 0 deepest; array elements
        // share one kind, a buffer when the element type is a struct.
        const Kind kind = st0 ? kindOf(st0->members[i]) : (type >= 0 ? kBuffer : kBasic);
        if (!expect(n - 1 - i, kind)) return false;
      }
      // The new buffer takes the place of the deepest operand. With no operands there is no cell
      // to reuse, so one is pushed.
      if (n)
        pop(n - 1), st.back() = kBuffer;
      else
        st.push_back(kBuffer);
    } else if (op == 95 || op == 99) {
      // 95 and 99 also fall in the two-operand range 72 to 107 below, which expects basic values,
      // so this branch has to come before it. The same holds for opcodes 111 and 116 against the
      // one-operand range.
      if (!needs(2) || !expect(0, kBuffer) || !expect(1, kBuffer)) return false;
      pop(1);
      st.back() = kBasic;
    } else if (op == kOpMember) {
      if (!needs(1) || !expect(0, kBuffer)) return false;
      // The member replaces the struct in the same cell, so the kind may turn from buffer to basic
      // while the height stays.
      st.back() = kindOf(shader.structTypes[u16(0)]->members[read<uint32_t>(ins.operand + 2)]);
    } else if (op == kOpArrayElement) {
      if (!needs(1) || !expect(0, kBuffer)) return false;
      st.back() = read<int16_t>(ins.operand) >= 0 ? kBuffer : kBasic;
    } else if (op >= 193 && op <= 195) {
      // Bits 5 and 6 of the mode byte give the operand count: 0x60 means 3 operands, which merge
      // into one cell. Counts of 0 and 1 leave the simulated stack unchanged.
      const int32_t operands = int32_t((u8(0) >> 5) & 3);
      if (operands == 2 || operands == 3) {
        if (!basics(operands)) return false;
        pop(operands - 1);
      }
    } else if (op == 152 || op == 153 || op == 154 || op == 155 || op == 158 || op == 159 || op == 165 || op == 167) {
      if (!basics(3)) return false;
      pop(2);
    } else if ((op >= 72 && op <= 107) || op == 133 || op == 134 || (op >= 146 && op <= 151) || op == 156 ||
               op == 157 || (op >= 161 && op <= 163) || op == 166 || (op >= 168 && op <= 182) ||
               (op >= 202 && op <= 204)) {
      if (!basics(2)) return false;
      pop(1);
    } else if ((op >= 66 && op <= 71) || (op >= 108 && op <= 132) || (op >= 135 && op <= 145) || op == 160 ||
               op == 164 || (op >= 183 && op <= 192) || op == 205) {
      // One operand is rewritten in place, so neither height nor kind changes.
      if (!basics(1)) return false;
    }
    // 0, 45, 46, 48 to 51 and 196 to 201 leave the stack alone.
    if (ins.target >= 0 && !reach(ins.target, st))
      return fail("function %d byte %u: the jump reaches byte %lld with another stack", index, ins.at,
                  static_cast<long long>(ins.target));
    // A conditional jump passes the same stack to its target and to the next instruction, having
    // already popped its condition.
    if (falls && next < code.size() && !reach(code[next].at, st))
      return fail("function %d byte %u: reached with two different stacks", index, code[next].at);
  }
  return true;
}

bool Checker::run() {
  // Comes first because the later steps rely on the header's counts and tables.
  if (const int32_t code = verifyShaderHeader(&shader)) return fail("header: %s", errorString(uint32_t(code)));
  if (!checkStructs() || !checkGlobals()) return false;
  // Sized once, before anything is decoded, so that references into it survive the nested calls of
  // analyse.
  decoded.assign(shader.functionCount, Decoded{});
  for (int i = 0; i < shader.functionCount; ++i)
    if (!checkFunction(i)) return false;
  // A separate loop, because a call may name a function with a higher index, whose instructions
  // must be decoded before its stack can be walked.
  for (int i = 0; i < shader.functionCount; ++i)
    if (!analyse(i)) return false;
  return true;
}

}  // namespace

bool vmShaderStructureCheck(const CompiledShader* shader, const ShaderExtent& extent, StructureCheckResult* result) {
  StructureCheckResult local;
  // With no result passed, the reason goes to a local that is dropped, and the caller has just the
  // return value.
  StructureCheckResult& r = result ? *result : local;
  r.ok = true;
  r.reason[0] = '\0';
  // Handled before a Checker exists, since its constructor takes the shader by reference.
  if (!shader) {
    std::snprintf(r.reason, sizeof r.reason, "header: %s", errorString(kVmInvalidShader));
    r.ok = false;
    return false;
  }
  return Checker(*shader, extent, r).run();
}

}  // namespace shadervm
