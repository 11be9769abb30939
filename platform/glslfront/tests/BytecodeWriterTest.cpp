// BytecodeWriter: the bytes each operand layout writes, jump distances from
// labels, and the records build() lays out, read back at their interface offsets.
#include "platform/glslfront/BytecodeWriter.h"

#include "glsl/shadervm/Opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace shadervm;
using glslfront::BytecodeWriter;

namespace {

// Builds a shader of one function, runs body between beginFunction and endFunction, and returns
// only that function's bytes, found through its codeOffset and codeLength. The struct added first
// gives type code 0 something to name in the struct constructor case. The bytes are copied out
// because f and the code area belong to built, which ends with this call.
std::vector<uint8_t> codeOf(const std::function<void(BytecodeWriter&)>& body) {
  BytecodeWriter w;
  w.addStruct({{kTypeFloat, "a"}});
  w.beginFunction({});
  body(w);
  w.endFunction();
  auto built = w.build();
  const ShaderFunction* f = built->shader()->functions[0];
  return std::vector<uint8_t>(built->code() + f->codeOffset, built->code() + f->codeOffset + f->codeLength);
}

TEST(BytecodeWriter, EncodesEachOperandLayout) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> body;
    std::vector<uint8_t> bytes;
  };
  // Operands wider than a byte are little-endian: 0x1234 becomes 0x34, 0x12. Built-in types are
  // negative 16-bit codes, so kTypeVec3 appears as 0xA0, 0xFF (-96), while structs use their index
  // from 0. The immediate path writes slot 1, step count 2, then each step in 16 bits, with -0x102
  // as 0xFE, 0xFE.
  const Case cases[] = {
      {"none", [](BytecodeWriter& w) { w.op(kOpReturn); }, {40}},
      {"u8", [](BytecodeWriter& w) { w.opU8(76, 3); }, {76, 3}},
      {"u16", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 0x1234); }, {2, 0x34, 0x12}},
      {"float immediate", [](BytecodeWriter& w) { w.pushFloat(1.0f); }, {18, 0x00, 0x00, 0x80, 0x3F}},
      {"int immediate", [](BytecodeWriter& w) { w.pushInt(-2); }, {17, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"raw jump", [](BytecodeWriter& w) { w.jumpBy(kOpJump, -5); }, {39, 0xFB, 0xFF, 0xFF, 0xFF}},
      {"stack path", [](BytecodeWriter& w) { w.storePath(kOpStoreGlobalPath, 3, 2); }, {8, 3, 0, 2, 0}},
      {"immediate path", [](BytecodeWriter& w) { w.storePathImm(kOpStoreLocalPathImm, 1, {2, -0x102}); },
       {6, 1, 0, 2, 0, 2, 0, 0xFE, 0xFE}},
      {"constructor", [](BytecodeWriter& w) { w.construct(54, {2, 1, 1}); }, {54, 3, 0, 2, 1, 1}},
      {"struct constructor", [](BytecodeWriter& w) { w.typeCode(kOpConstructStruct, 0); }, {64, 0, 0}},
      {"element type", [](BytecodeWriter& w) { w.typeCode(kOpArrayElement, kTypeVec3); }, {116, 0xA0, 0xFF}},
      {"array constructor", [](BytecodeWriter& w) { w.constructArray(kTypeInt, 5); }, {65, 0x9D, 0xFF, 5, 0}},
      {"swizzle", [](BytecodeWriter& w) { w.swizzle(110, 2, 0x0E); }, {110, 0, 2, 0x0E}},
      {"member", [](BytecodeWriter& w) { w.member(1, 0x01020304); }, {111, 1, 0, 4, 3, 2, 1}},
      {"local component", [](BytecodeWriter& w) { w.localComponent(4, 3, 0x0102); }, {117, 4, 3, 2, 1}},
      {"raw", [](BytecodeWriter& w) { w.raw({255, 0}); }, {255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(codeOf(c.body), c.bytes);
  }
}

TEST(BytecodeWriter, LabelsGiveDistancesFromAfterTheOperand) {
  const std::vector<uint8_t> code = codeOf([](BytecodeWriter& w) {
    // One label is placed before its jump and the other after it, so both directions are covered.
    // The forward distance is not known when jz is written and has to be filled in later: its
    // operand ends at 6 and end lies at 11, giving 5. The backward jump ends at 11, giving 0 - 11.
    BytecodeWriter::Label top = w.newLabel(), end = w.newLabel();
    w.place(top);
    w.op(0).jump(kOpJumpIfZero, end).jump(kOpJump, top);
    w.place(end);
    w.op(kOpReturn);
  });
  // 0: nop; 1: jz +5 (to 11); 6: jmp -11 (to 0); 11: return.
  const std::vector<uint8_t> expected = {0, 38, 5, 0, 0, 0, 39, 0xF5, 0xFF, 0xFF, 0xFF, 40};
  EXPECT_EQ(code, expected);
}

TEST(BytecodeWriter, RefusesAnOpcodeOfAnotherLayout) {
  BytecodeWriter w;
  w.beginFunction({});
  // Each writer call accepts only opcodes of its own operand layout. Opcode 76 takes one byte, as
  // the table above shows, so writing it with a 16-bit operand must throw; otherwise the bytes
  // after it would be read out of step.
  EXPECT_THROW(w.op(kOpLoadLocal), std::logic_error);
  EXPECT_THROW(w.opU16(76, 1), std::logic_error);
  EXPECT_THROW(w.opU8(206, 1), std::logic_error);
  // A label that is never placed leaves its jump without a distance, and endFunction is where that
  // is caught.
  BytecodeWriter::Label never = w.newLabel();
  w.jump(kOpJump, never);
  EXPECT_THROW(w.endFunction(), std::logic_error);
}

TEST(BytecodeWriter, LaysOutTheRecords) {
  BytecodeWriter w;
  // The third field is the array length, so w takes 2 * 4 = 8 bytes. Members are packed without
  // padding: n at 0, w at 12, m at 20, 56 bytes in all.
  const int16_t s = w.addStruct({{kTypeVec3, "n"}, {kTypeFloat, "w", 2}, {kTypeMat3, "m"}});
  w.addGlobal({kTypeInt, "count", 0, 0, glslfront::intComponentBytes({7})});
  w.addGlobal({s, "box", 3, kVarUniform});
  w.bindGlobal(kColourOutputBinding, 0);
  w.setKind(kShaderKindClosures);
  // The native function takes index 0, so the two bytecode functions become 1 and 2 and
  // setEntry(1) names the first of these.
  w.addNative(4, {{kTypeVec2, "uv"}}, kTypeFloat);
  w.beginFunction({{kTypeFloat, "x"}}, {{kTypeVec4, "v"}});
  w.op(kOpReturn);
  w.endFunction();
  w.beginFunction({});
  w.op(0).op(kOpReturn);
  w.endFunction();
  w.setEntry(1);
  auto built = w.build();
  const CompiledShader* h = built->shader();
  const auto* bytes = reinterpret_cast<const uint8_t*>(h);
  uint32_t kind;
  int32_t colourBinding;
  // Kind and colour binding are read at fixed byte offsets instead of through the fields, so a
  // shift in the record's layout fails here even if writer and header still agree with each other.
  std::memcpy(&kind, bytes + 196, 4);
  std::memcpy(&colourBinding, bytes + 176, 4);
  EXPECT_EQ(kind, 2u);
  EXPECT_EQ(colourBinding, 0);
  // An unbound slot holds -1, because 0 is a valid global index, as the colour binding shows.
  EXPECT_EQ(h->bindings[0], -1);
  EXPECT_EQ(h->version, 1);
  EXPECT_EQ(h->entry, 1);
  EXPECT_EQ(h->functionCount, 3);
  EXPECT_EQ(h->globalCount, 2);

  const ShaderStructType* st = h->structTypes[s];
  EXPECT_EQ(st->size, 12u + 8u + 36u);
  EXPECT_EQ(st->members[1].offset, 12u);
  EXPECT_EQ(st->members[2].offset, 20u);
  EXPECT_EQ(h->globals[1].size, 3u * 56u);
  EXPECT_EQ(h->globals[1].arrayLength, 3u);
  EXPECT_STREQ(h->globals[1].name, "box");
  int32_t initial;
  std::memcpy(&initial, h->globals[0].initialValue, 4);
  EXPECT_EQ(initial, 7);
  EXPECT_EQ(h->globals[1].initialValue, nullptr);

  const ShaderFunction* native = h->functions[0];
  EXPECT_EQ(native->nativeIndex, 4);
  EXPECT_EQ(native->result, kTypeFloat);
  EXPECT_EQ(native->codeLength, 0u);
  const ShaderFunction* f1 = h->functions[1];
  const ShaderFunction* f2 = h->functions[2];
  EXPECT_EQ(f1->paramCount, 1);
  // Parameters count as the first locals: x is local 0 and v is local 1 with 16 bytes.
  EXPECT_EQ(f1->localCount, 2);
  EXPECT_EQ(f1->locals[1].size, 16u);
  EXPECT_EQ(f1->nativeIndex, kBytecodeFunction);
  EXPECT_EQ(f1->codeOffset, 0u);
  // Offsets run on through one shared code area. The native function adds nothing, the first body
  // is 1 byte and the second 2, hence the total of 3.
  EXPECT_EQ(f2->codeOffset, 1u);
  EXPECT_EQ(f2->codeLength, 2u);
  EXPECT_EQ(built->extent().codeSize, 3u);
  EXPECT_EQ(built->extent().structCount, 1u);
}

}  // namespace
