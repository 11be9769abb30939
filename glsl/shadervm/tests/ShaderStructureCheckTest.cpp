// The structure check a loader runs on shaders from outside: records the
// writer builds from valid tables pass, each kind of malformed record is
// refused with its reason, and the Part's verification codes stay as they are.
#include "glsl/shadervm/ShaderStructureCheck.h"
#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/BytecodeWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace shadervm;
using glslfront::BuiltShader;
using glslfront::BytecodeWriter;
using glslfront::VarDesc;

namespace {

// Runs the structure check on a built record within the extent its builder reports, and returns
// the verdict together with the reason. The tests below share one path: a BytecodeWriter is
// filled, build() turns it into a record, the record may be damaged, and this function judges it.
// Nothing is executed, so a shader here only needs a sound structure, not a sensible result.
StructureCheckResult check(BuiltShader& s) {
  StructureCheckResult r;
  vmShaderStructureCheck(s.shader(), s.extent(), &r);
  return r;
}

// A shader using every table: a struct with an array member, globals bound to
// the outputs, a helper function with a parameter, a native, and code of every
// operand layout with forward and backward jumps.
void writeFullShader(BytecodeWriter& w) {
  // addStruct returns the type code that later declarations use, so inner has to be added before
  // outer can hold it. Struct codes are table indexes, while a basic type such as float has a
  // negative code.
  const int16_t inner = w.addStruct({{kTypeVec3, "n"}, {kTypeFloat, "w", 4}});
  const int16_t outer = w.addStruct({{inner, "a"}, {kTypeInt, "k"}});
  const int colour = w.addGlobal({kTypeVec4, "colour", 0, 0, glslfront::componentBytes({0, 0, 0, 1})});
  const int depth = w.addGlobal({kTypeFloat, "depth"});
  w.addGlobal({outer, "thing"});
  w.addGlobal({kTypeFirstHandle, "tex", 0, kVarUniform});
  w.bindGlobal(kColourOutputBinding, colour);
  w.bindGlobal(kDepthOutputBinding, depth);
  w.setKind(kShaderKindClosures);

  w.beginFunction({}, {{kTypeVec4, "c"}, {inner, "s"}, {kTypeFloat, "f", 3}});
  // Both labels are made before the code that jumps to them: loop is placed at once for the
  // backward jump, done only at the end for the forward one.
  BytecodeWriter::Label loop = w.newLabel(), done = w.newLabel();
  w.place(loop);
  // Six values go on the stack here, and the next opcode takes the count 6 to remove them. The
  // stack has to be empty again at the conditional jump, since done leads straight to a return,
  // which allows no cells left over.
  w.opU16(kOpLoadGlobal, 1).opU16(kOpLoadLocal, 0).opU16(3, 436).opU8(kOpPushU8, 7).pushFloat(0.5f).pushInt(-3);
  w.opU8(13, 6);
  w.pushInt(1).jump(kOpJumpIfZero, done);
  w.pushFloat(4).op(22).op(21).storePath(kOpStoreLocalPath, 1, 2);
  w.pushFloat(5).storePathImm(kOpStoreGlobalPathImm, 2, {0, -0x203});
  // The list after a constructor opcode has one component count per operand cell: {2, 1, 1}
  // consumes the three values pushed just before it.
  w.op(19).pushFloat(1).pushFloat(2).construct(54, {2, 1, 1}).op(kOpPop);
  w.op(20).construct(63, {16}).op(kOpPop);
  // The four floats become one array cell, which together with the cell beneath it supplies the
  // two members of inner: n and w.
  w.op(19).op(32).op(32).op(32).op(32).constructArray(kTypeFloat, 4).typeCode(kOpConstructStruct, inner);
  w.member(uint16_t(inner), 1).typeCode(kOpArrayElement, kTypeFloat).swizzle(108, 3, 0x24).op(kOpPop);
  w.localComponent(4, 2, 0).op(20).opU8(75, 4).op(20).opU8(89, 4).op(22).op(72).op(19).op(163);
  w.op(19).opU8(193, 0x44).opU8(13, 1).op(21).op(kOpPop);
  // A call to a function that returns a value needs an empty cell below its arguments for the
  // result. With one argument that makes two cells, which the two opcodes after the call take off
  // again.
  w.op(kOpPushEmpty).pushFloat(1).opU16(kOpCall, 1).op(kOpPop).op(14);
  // Function 2 is the native added at the end. Functions are numbered in the order they are added,
  // so moving addNative or the second beginFunction would change what both calls reach.
  w.op(kOpPushEmpty).op(19).opU16(kOpCall, 2).op(kOpPop).op(14).opU16(kOpCallBuiltin, 12);
  // Returns to loop with the stack as empty as on first entry; a target reached at two heights is
  // refused.
  w.jump(kOpJump, loop);
  w.place(done);
  w.op(kOpReturn);
  w.endFunction();

  // Parameters take the first local slots, so x is local 0 and y is local 1.
  w.beginFunction({{kTypeFloat, "x"}}, {{kTypeFloat, "y"}});
  w.opU16(kOpLoadLocal, 0).opU16(kOpStoreLocal, 1).opU16(kOpLoadLocal, 1).op(kOpReturnValue);
  w.endFunction();

  w.addNative(0, {{kTypeVec3, "p"}}, inner);
}

// Every case has to pass the header verification as well as the structure check, and r.reason is
// printed if the check refuses one.
TEST(ShaderStructureCheck, ValidRecordsPass) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> write;
  };
  const Case cases[] = {
      {"full shader", writeFullShader},
      {"one return",
       [](BytecodeWriter& w) {
         w.beginFunction({});
         w.op(kOpReturn);
         w.endFunction();
       }},
      {"halt and discard ends",
       [](BytecodeWriter& w) {
         // Neither path ends in a return: one ends in a halt and the other in a discard, and the
         // check has to accept both as the end of the code.
         w.beginFunction({{kTypeInt, "i"}});
         BytecodeWriter::Label other = w.newLabel();
         w.opU16(kOpLoadLocal, 0).jump(kOpJumpIfZero, other).op(kOpHalt);
         w.place(other);
         w.op(kOpDiscard);
         w.endFunction();
       }},
      {"entry after an empty function",
       [](BytecodeWriter& w) {
         // Function 0 has no bytecode, which is allowed as long as it is not the entry. Without
         // setEntry(1) the entry would be function 0, and the record would be refused.
         w.addNative(kBytecodeFunction, {});
         w.beginFunction({});
         w.opU16(kOpNotImplemented, 0);  // stops the run: nothing follows
         w.endFunction();
         w.setEntry(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new writer for each case, so no types, globals or functions carry over and indexes start
    // at 0 again.
    BytecodeWriter w;
    c.write(w);
    auto built = w.build();
    // Checked first because the structure check also reports header faults; a 0 here means that a
    // later refusal concerns the tables or the code.
    EXPECT_EQ(vmCompiledShaderVerify(built->shader()), 0);
    const StructureCheckResult r = check(*built);
    EXPECT_TRUE(r.ok) << r.reason;
  }
}

// Each case breaks one rule, either in the code it writes or through a change to the finished
// record. The expected text names the fault, so a record refused for some other reason still fails
// the test.
TEST(ShaderStructureCheck, MalformedRecordsAreRefused) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> write;
    std::function<void(BuiltShader&)> damage;  // applied to the built record, or null
    const char* reason;                        // a part of the expected reason
  };
  // Wraps a body in a small shader whose table sizes appear in the expected reasons: one struct
  // type, one global, one function, and two locals, since the parameter p counts as local 0 and l
  // as local 1.
  auto oneFunction = [](std::function<void(BytecodeWriter&)> body) {
    // The body is captured by value because the returned lambda runs long after oneFunction's own
    // parameter is gone.
    return [body](BytecodeWriter& w) {
      // Member a takes bytes 0..4 and b bytes 4..12. Cutting the struct's size to 8, as a case
      // below does, therefore leaves a inside and b outside.
      w.addStruct({{kTypeFloat, "a"}, {kTypeVec2, "b"}});
      w.addGlobal({kTypeFloat, "g"});
      w.beginFunction({{kTypeFloat, "p"}}, {{kTypeInt, "l"}});
      body(w);
      w.endFunction();
    };
  };
  // Jump distances count from the byte after the five-byte jump. A distance of 1 from a jump at
  // byte 0 lands on 6, which is the code's length, as the return fills byte 5; -7 from a jump at
  // byte 1 lands on -1. The cases that set fields after build() start from a valid one-return
  // function, so the changed field is the only fault.
  const Case cases[] = {
      {"jump past the function's end", oneFunction([](BytecodeWriter& w) { w.jumpBy(kOpJump, 1).op(kOpReturn); }),
       nullptr, "function 0 byte 0: jump to byte 6 outside"},
      {"jump before the function's start", oneFunction([](BytecodeWriter& w) { w.op(0).jumpBy(kOpJump, -7); }),
       nullptr, "jump to byte -1 outside"},
      {"jump into an operand",
       oneFunction([](BytecodeWriter& w) { w.jumpBy(kOpJumpIfZero, -3).op(kOpReturn); }), nullptr,
       "jump to byte 2 outside"},
      {"local index past the table",
       oneFunction([](BytecodeWriter& w) { w.opU16(kOpLoadLocal, 2).op(kOpReturn); }), nullptr,
       "function 0 byte 0: local 2 past the 2 locals"},
      {"local of a path store past the table",
       oneFunction([](BytecodeWriter& w) { w.storePathImm(kOpStoreLocalPathImm, 9, {1}).op(kOpReturn); }), nullptr,
       "local 9 past the 2 locals"},
      {"global index past the table",
       oneFunction([](BytecodeWriter& w) { w.opU16(kOpStoreGlobal, 1).op(kOpReturn); }), nullptr,
       "global 1 past the 1 globals"},
      {"call past the function table",
       oneFunction([](BytecodeWriter& w) { w.opU16(kOpCall, 1).op(kOpReturn); }), nullptr,
       "call of function 1 past the 1 functions"},
      {"operand past the code's end", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn).raw({kOpLoadLocal, 0}); }),
       nullptr, "function 0 byte 1: operands of opcode 1 past the code's end"},
      {"immediate path steps past the end",
       oneFunction([](BytecodeWriter& w) { w.op(kOpReturn).raw({kOpStoreLocalPathImm, 0, 0, 3, 0, 1, 0}); }), nullptr,
       "operands of opcode 6 past the code's end"},
      {"constructor operands past the end",
       oneFunction([](BytecodeWriter& w) { w.op(kOpReturn).raw({54, 4, 0, 1, 1}); }), nullptr,
       "operands of opcode 54 past the code's end"},
      {"struct member past its type",
       oneFunction([](BytecodeWriter& w) { w.member(0, 2).op(kOpReturn); }), nullptr,
       "member 2 past the 2 members of struct type 0"},
      {"struct constructor of a missing type",
       oneFunction([](BytecodeWriter& w) { w.typeCode(kOpConstructStruct, 1).op(kOpReturn); }), nullptr,
       "struct type 1 past the 1 struct types"},
      {"component count above a cell", oneFunction([](BytecodeWriter& w) { w.opU8(76, 17).op(kOpReturn); }), nullptr,
       "count 17 of opcode 76 above 16"},
      {"matrix dimension above 4", oneFunction([](BytecodeWriter& w) { w.opU8(89, 5).op(kOpReturn); }), nullptr,
       "count 5 of opcode 89 above 4"},
      {"pop of an empty stack", oneFunction([](BytecodeWriter& w) { w.op(kOpPop).op(kOpReturn); }), nullptr,
       "function 0 byte 0: opcode 12 needs 1 cells on a stack of 0"},
      {"constructor past the stack",
       oneFunction([](BytecodeWriter& w) { w.op(32).construct(54, {1, 1}).op(kOpReturn); }), nullptr,
       "opcode 54 needs 2 cells on a stack of 1"},
      {"call of a value function without a result cell",
       [](BytecodeWriter& w) {
         w.beginFunction({});
         // Only the argument is on the stack. Function 1 returns a value, so the call needs a
         // result cell too: two cells where there is one.
         w.op(32).opU16(kOpCall, 1).op(kOpPop).op(kOpReturn);
         w.endFunction();
         w.beginFunction({{kTypeFloat, "x"}});
         w.opU16(kOpLoadLocal, 0).op(kOpReturnValue);
         w.endFunction();
       },
       nullptr, "opcode 36 needs 2 cells on a stack of 1"},
      {"jump target at two heights",
       oneFunction([](BytecodeWriter& w) {
         // The second push happens only when the jump is not taken, so falling through reaches the
         // label with one cell more than jumping does.
         BytecodeWriter::Label l = w.newLabel();
         w.op(22).jump(kOpJumpIfZero, l).op(22);
         w.place(l);
         w.op(kOpReturn);
       }),
       nullptr, "reached with two different stacks"},
      {"basic write over a struct",
       oneFunction([](BytecodeWriter& w) {
         // Builds a struct from two cells and puts a float on top, so opcode 76 meets the struct
         // as its other operand.
         w.op(32).op(19).typeCode(kOpConstructStruct, 0).op(32).opU8(76, 1).op(kOpPop).op(kOpReturn);
       }),
       nullptr, "opcode 76 finds a struct or array value where it reads a basic value"},
      {"three-operand opcode on two cells",
       oneFunction([](BytecodeWriter& w) { w.op(19).op(20).opU8(167, 3).op(kOpPop).op(kOpReturn); }), nullptr,
       "opcode 167 needs 3 cells on a stack of 2"},
      {"struct equality of basic values",
       oneFunction([](BytecodeWriter& w) { w.op(19).op(20).op(95).op(kOpPop).op(kOpReturn); }), nullptr,
       "opcode 95 finds a basic value where it reads a struct or array value"},
      {"struct equality of an uncounted copy",
       oneFunction([](BytecodeWriter& w) {
         // Opcode 33 leaves an uncounted copy on top of the struct. Both operands of 95 are
         // structs here, so the refusal comes from the copy and not from a basic value as in the
         // case before.
         w.op(32).op(19).typeCode(kOpConstructStruct, 0).op(33).op(95).op(kOpPop).op(kOpReturn);
       }),
       nullptr, "opcode 95 finds an uncounted copy where it reads a struct or array value"},
      {"array element of a basic value",
       oneFunction([](BytecodeWriter& w) { w.op(19).opU8(48, 0).typeCode(kOpArrayElement, kTypeFloat).op(kOpPop).op(kOpReturn); }),
       nullptr, "opcode 116 finds a basic value where it reads a struct or array value"},
      {"return with cells left", oneFunction([](BytecodeWriter& w) { w.op(22).op(kOpReturn); }), nullptr,
       "return leaves 1 cells on the stack"},
      {"store of an uncounted copy",
       [](BytecodeWriter& w) {
         // This case writes its own shader because it needs two locals of the struct type. Types
         // and locals match, which leaves the uncounted copy as the only thing wrong with the
         // store.
         w.addStruct({{kTypeFloat, "a"}});
         w.beginFunction({}, {{0, "s"}, {0, "t"}});
         w.opU16(kOpLoadLocal, 0).op(33).opU16(kOpStoreLocal, 1).op(14).op(kOpReturn);
         w.endFunction();
       },
       nullptr, "opcode 4 finds an uncounted copy where it reads a struct or array value"},
      {"illegal opcode", oneFunction([](BytecodeWriter& w) { w.raw({206}).op(kOpReturn); }), nullptr,
       "illegal opcode 206"},
      {"code runs past its end", oneFunction([](BytecodeWriter& w) { w.opU16(kOpLoadLocal, 0); }), nullptr,
       "the code runs past its end"},
      {"code range past the code area", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.function(0)->codeOffset = 1; }, "code bytes 1..2 past the code area's 1"},
      {"member past its struct's size", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.structType(0)->size = 8; }, "struct type 0 member 1: bytes 4..12 past the struct's 8"},
      {"size inconsistent with the type", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.global(0)->size = 64; }, "size 64 does not match type -98"},
      {"variable of a missing struct type", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.global(0)->type = 3; }, "struct type 3 past the 1 struct types"},
      {"binding past the globals", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.shader()->bindings[kColourOutputBinding] = 1; }, "binding 26 (header byte 176)"},
      {"more parameters than locals", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.function(0)->paramCount = 3; }, "3 parameters but 2 locals"},
      {"missing local table", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.function(0)->locals = nullptr; }, "local table missing"},
      {"entry without bytecode", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.function(0)->codeLength = 0; }, "the entry function has no bytecode"},
      {"header fails verification", oneFunction([](BytecodeWriter& w) { w.op(kOpReturn); }),
       [](BuiltShader& s) { s.shader()->version = 2; }, "header: The bytecode is generated by newer compiler."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BytecodeWriter w;
    c.write(w);
    auto built = w.build();
    // A nullptr in the table becomes an empty std::function, and calling that would throw, so it
    // is tested first.
    if (c.damage) c.damage(*built);
    const StructureCheckResult r = check(*built);
    EXPECT_FALSE(r.ok);
    // Looks for a part of the reason, since many expected texts leave out the function and byte
    // that come before them.
    EXPECT_NE(std::string(r.reason).find(c.reason), std::string::npos) << r.reason;
  }
}

// The check adds a refusal; it leaves the verification codes alone.
TEST(ShaderStructureCheck, VerificationCodesUnchanged) {
  BytecodeWriter w;
  w.beginFunction({});
  // The function has no locals at all, so index 5 cannot exist, yet the header verification still
  // answers 0 because it does not look at operands.
  w.opU16(kOpLoadLocal, 5).op(kOpReturn);  // structurally broken, header sound
  w.endFunction();
  auto built = w.build();
  EXPECT_EQ(vmCompiledShaderVerify(built->shader()), 0);
  EXPECT_FALSE(check(*built).ok);
  StructureCheckResult r;
  // A null shader with an empty extent has to be refused without being read, and r must still
  // receive a reason. The whole text is compared here, including the prefix that marks a header
  // fault.
  EXPECT_FALSE(vmShaderStructureCheck(nullptr, {}, &r));
  EXPECT_STREQ(r.reason, "header: The shader does not contain valid bytecode.");
}

}  // namespace
