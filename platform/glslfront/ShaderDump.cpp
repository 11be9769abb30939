/*
 * Turns a compiled shader into indented text by walking its tables in a fixed order: header,
 * bindings, struct types, globals, then each function with its locals and instructions. One string
 * is handed down through the helpers and only ever appended to. Decoding follows the operand
 * layout looked up for each opcode, and the instruction decoder returns the length it consumed,
 * which moves the walk to the next opcode. The tables are followed as far as their counts say, so
 * the shader's pointers must be valid for those counts.
 */
#include "platform/glslfront/ShaderDump.h"

#include "glsl/shadervm/Opcodes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace glslfront {

using namespace shadervm;

namespace {

void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 511 characters, since longer text is cut to the buffer. Output of open
// length, such as path steps, is built from many short calls.
void line(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
}

// Copies the bytes out because operands follow a one-byte opcode and need not be aligned for T.
template <typename T>
T read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void variable(std::string& out, const char* indent, int index, const ShaderVariable& v) {
  line(out, "%s%3d  %-24s type %4d  array %u  size %u  offset %u  flags 0x%x%s\n", indent, index, v.name ? v.name : "?",
       v.type, v.arrayLength, v.size, v.offset, v.flags, v.initialValue ? "  (initial value)" : "");
}

// One instruction at code[pc]; returns its length (0 past the end).
uint32_t instruction(std::string& out, const uint8_t* code, uint32_t pc, uint32_t length) {
  const uint8_t op = code[pc];
  const OperandLayout layout = opcodeInfo(op).layout;
  // The fixed operands are checked against the end before they are read. The layouts with a tail
  // then take their count from them and check again: an ImmPath with 3 steps adds 2 * 3 = 6 bytes.
  uint32_t size = 1 + fixedOperandBytes(layout);
  if (pc + size > length) return 0;
  const uint8_t* a = code + pc + 1;
  line(out, "    %5u  %3u", pc, op);
  switch (layout) {
    case OperandLayout::None: break;
    case OperandLayout::Illegal: line(out, "  (illegal)"); break;
    case OperandLayout::U8: line(out, "  %u", a[0]); break;
    case OperandLayout::U16: line(out, "  %u", read<uint16_t>(a)); break;
    case OperandLayout::Imm32: {
      const float f = read<float>(a);
      line(out, "  0x%08x (int %d, float %g)", read<uint32_t>(a), read<int32_t>(a), double(f));
      break;
    }
    // The offset counts from the end of the instruction: at pc 10 with size 5, an offset of -15
    // prints as 0.
    case OperandLayout::Jump: line(out, "  -> %d", int32_t(pc + size) + read<int32_t>(a)); break;
    case OperandLayout::StackPath: line(out, "  var %u, %u steps", read<uint16_t>(a), read<uint16_t>(a + 2)); break;
    case OperandLayout::ImmPath: {
      const uint16_t steps = read<uint16_t>(a + 2);
      if (pc + size + 2u * steps > length) return 0;
      line(out, "  var %u, steps", read<uint16_t>(a));
      for (uint16_t s = 0; s < steps; ++s) line(out, " %d", read<int16_t>(a + 4 + 2 * s));
      size += 2u * steps;
      break;
    }
    case OperandLayout::Construct: {
      const uint16_t n = read<uint16_t>(a);
      if (pc + size + n > length) return 0;
      line(out, "  %u operands:", n);
      for (uint16_t s = 0; s < n; ++s) line(out, " %u", a[2 + s]);
      size += n;
      break;
    }
    case OperandLayout::TypeCode: line(out, "  type %d", read<int16_t>(a)); break;
    case OperandLayout::ArrayConstruct: line(out, "  type %d, count %u", read<int16_t>(a), read<uint16_t>(a + 2)); break;
    case OperandLayout::Swizzle: line(out, "  n %u, selector 0x%02x", a[1], a[2]); break;
    case OperandLayout::Member: line(out, "  struct %u, member %u", read<uint16_t>(a), read<uint32_t>(a + 2)); break;
    case OperandLayout::LocalComponent: line(out, "  n %u, k %u, local %u", a[0], a[1], read<uint16_t>(a + 2)); break;
  }
  out += '\n';
  return size;
}

}  // namespace

std::string dumpShader(const CompiledShader& s, const ShaderExtent& extent) {
  std::string out;
  line(out, "version %u  entry %d  kind %u  functions %u  globals %u  structs %u  code %llu bytes\n", s.version, s.entry,
       s.kind, s.functionCount, s.globalCount, extent.structCount, static_cast<unsigned long long>(extent.codeSize));
  for (int b = 0; b < kBindingCount; ++b)
    if (s.bindings[b] != -1) line(out, "binding %2d (byte %3d): global %d\n", b, 72 + 4 * b, s.bindings[b]);
  for (uint32_t t = 0; t < extent.structCount; ++t) {
    const ShaderStructType& st = *s.structTypes[t];
    line(out, "struct %u  size %u\n", t, st.size);
    for (int m = 0; m < st.memberCount; ++m) variable(out, "  ", m, st.members[m]);
  }
  line(out, "globals\n");
  for (int g = 0; g < s.globalCount; ++g) variable(out, "  ", g, s.globals[g]);
  for (int f = 0; f < s.functionCount; ++f) {
    const ShaderFunction& fn = *s.functions[f];
    line(out, "function %d%s  parameters %u  locals %u  native %d  code %u+%u\n", f, f == s.entry ? " (entry)" : "",
         fn.paramCount, fn.localCount, fn.nativeIndex, fn.codeOffset, fn.codeLength);
    for (int l = 0; l < fn.localCount; ++l) variable(out, "  ", l, fn.locals[l]);
    // Widened to 64 bits so that the sum cannot wrap: offset 0xFFFFFFF0 plus length 0x20 would be
    // 0x10 in 32 bits and pass. A function that fails keeps its header and locals in the dump but
    // gets no code.
    if (uint64_t(fn.codeOffset) + fn.codeLength > extent.codeSize) continue;
    const uint8_t* code = s.code + fn.codeOffset;
    for (uint32_t pc = 0; pc < fn.codeLength;) {
      const uint32_t n = instruction(out, code, pc, fn.codeLength);
      if (!n) {
        line(out, "    %5u  (operands past the end)\n", pc);
        break;
      }
      pc += n;
    }
  }
  return out;
}

}  // namespace glslfront
