/*
 * Each seed is a lambda that fills a fresh BytecodeWriter; image() runs it, builds the shader and
 * flattens it into bytes that FuzzShaderImage::decode can read back. Globals, functions and locals
 * are addressed by the number that their order of declaration gives them, so moving a declaration
 * changes what the operands refer to. The seeds share no state, and each leans on a different
 * group of opcodes, so that a mutation can start close to calls, paths, loops, natives or
 * built-ins.
 */
#include "glsl/shadervm/fuzz/FuzzSeeds.h"

#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/fuzz/FuzzShaderImage.h"
#include "platform/glslfront/BytecodeWriter.h"

#include <functional>

namespace shadervm {

namespace {

using glslfront::BytecodeWriter;

// The built object stays in scope until encode has copied the shader out of it, so the returned
// bytes hold no pointer into the writer or the built shader.
std::vector<uint8_t> image(const std::function<void(BytecodeWriter&)>& write) {
  BytecodeWriter w;
  write(w);
  auto built = w.build();
  return FuzzShaderImage::encode(*built->shader(), built->extent());
}

// Seeds call this before they add other globals, so the colour is global 0, the operand of their
// kOpStoreGlobal 0. A global added ahead of it would take that number and shift the rest.
void colourGlobal(BytecodeWriter& w) { w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"})); }

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> fuzzSeedImages() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  seeds.emplace_back("ones", image([](BytecodeWriter& w) {
    colourGlobal(w);
    w.beginFunction({});
    w.op(20).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
  }));
  // Two levels of calls: function 0 calls 1, which calls 2, numbered in the order they are
  // written, so a call may name a function that comes later. The caller pushes an empty cell below
  // the argument; the pop after the call drops the top cell and leaves the one below for the
  // store.
  seeds.emplace_back("calls", image([](BytecodeWriter& w) {
    colourGlobal(w);
    w.beginFunction({});
    w.op(kOpPushEmpty).pushFloat(3).opU16(kOpCall, 1).op(kOpPop).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
    w.beginFunction({{kTypeFloat, "x"}}, {{kTypeFloat, "a", 2}});
    // The parameter x is local 0, and the array a follows it as local 1: parameters and locals
    // share one numbering.
    w.op(kOpPushEmpty).opU16(kOpLoadLocal, 0).opU16(kOpCall, 2).op(kOpPop).op(kOpReturnValue);
    w.endFunction();
    w.beginFunction({{kTypeFloat, "z"}});
    w.opU16(kOpLoadLocal, 0).construct(54, {1}).op(kOpReturnValue2);
    w.endFunction();
  }));
  seeds.emplace_back("structs", image([](BytecodeWriter& w) {
    const int16_t s = w.addStruct({{kTypeFloat, "a"}, {kTypeVec3, "b"}, {kTypeMat2, "m"}});
    colourGlobal(w);
    w.addGlobal({s, "g"});
    w.beginFunction({}, {{s, "l"}, {kTypeFloat, "arr", 4}, {kTypeVec3, "v"}});
    // Both labels exist before they are placed, so a jump can name done ahead of its position.
    // Placing loop first makes the jump to it a backward one.
    BytecodeWriter::Label loop = w.newLabel(), done = w.newLabel();
    w.pushFloat(1).op(19).op(20).construct(61, {4}).typeCode(kOpConstructStruct, s).opU16(kOpStoreLocal, 0);
    w.opU16(kOpLoadLocal, 0).opU16(kOpStoreGlobal, 1);
    // The path {1, 2} leads from local 0 to its member 1, the vec3 b, and on to component 2 of
    // that.
    w.pushFloat(5).storePathImm(kOpStoreLocalPathImm, 0, {1, 2});
    w.pushFloat(6).op(23).storePath(kOpStoreLocalPath, 1, 1);
    w.pushFloat(7).pushFloat(8).construct(52, {1, 1}).storePathImm(kOpStoreLocalPathImm, 2, {-0x202});
    w.place(loop);
    w.opU16(kOpLoadGlobal, 1).op(35).op(33).op(kOpPop).op(14);
    w.op(21).jump(kOpJumpIfZero, done).jump(kOpJump, loop);
    w.place(done);
    w.pushFloat(1).pushFloat(2).pushFloat(3).constructArray(kTypeFloat, 3).op(14);
    w.op(20).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
  }));
  seeds.emplace_back("natives", image([](BytecodeWriter& w) {
    const int16_t s = w.addStruct({{kTypeVec2, "uv"}});
    colourGlobal(w);
    w.addGlobal({kTypeVec4, "tint", 0, kVarUniform});
    w.beginFunction({});
    w.op(kOpPushEmpty).pushFloat(2).opU16(kOpCall, 1).op(kOpPop).op(14);
    w.opU16(kOpLoadGlobal, 1).opU16(kOpStoreGlobal, 0).opU8(48, 2).op(22).op(47).op(kOpReturn);
    w.endFunction();
    // The native is added after the function with code and so becomes function 1, the number
    // called above. Its result is the struct s, which covers a struct coming back from a native.
    w.addNative(0, {{kTypeFloat, "x"}}, s);
  }));
  // Ends without a return on either side of the branch: one path stops at kOpDiscard, the other at
  // kOpHalt with the array still on the stack. The depth global is bound but not written.
  seeds.emplace_back("stops", image([](BytecodeWriter& w) {
    colourGlobal(w);
    w.bindGlobal(kDepthOutputBinding, w.addGlobal({kTypeFloat, "depth"}));
    w.beginFunction({{kTypeInt, "i"}}, {{kTypeFloat, "arr", 3}});
    BytecodeWriter::Label other = w.newLabel();
    w.opU16(kOpLoadLocal, 0).jump(kOpJumpIfZero, other).op(kOpDiscard);
    w.place(other);
    w.opU16(kOpLoadLocal, 1).op(kOpHalt);
    w.endFunction();
  }));
  // Arithmetic and conversions on cells of different widths. The u8 operand of opU8 is mostly the
  // component count here, 4 for a vec4 and 1 for a scalar, and has to suit the cells pushed before
  // it.
  seeds.emplace_back("values", image([](BytecodeWriter& w) {
    colourGlobal(w);
    w.beginFunction({});
    w.pushFloat(0.5f).pushFloat(2).pushFloat(-1).pushFloat(3).construct(54, {1, 1, 1, 1});
    w.op(20).opU8(76, 4).op(20).opU8(88, 4).pushFloat(2).opU8(85, 4).opU8(127, 4).opU8(141, 4);
    w.op(19).op(20).opU8(153, 4).op(20).opU8(162, 4).opU8(139, 1).op(20).pushFloat(0.25f).opU8(154, 4);
    w.op(20).pushFloat(1).op(101).opU8(68, 1).op(kOpPop);
    w.op(20).construct(61, {4}).op(20).opU8(91, 2).opU8(160, 2).op(kOpPop);
    w.pushInt(7).pushInt(-1).opU8(83, 1).pushInt(3).opU8(202, 1).opU8(205, 1).opU8(69, 1).op(kOpPop);
    w.swizzle(108, 4, 0x1B).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
  }));
  seeds.emplace_back("access", image([](BytecodeWriter& w) {
    const int16_t s = w.addStruct({{kTypeFloat, "a"}, {kTypeVec3, "b"}});
    const int16_t outer = w.addStruct({{s, "inner"}, {kTypeFloat, "c", 2}});
    colourGlobal(w);
    w.beginFunction({}, {{kTypeVec4, "v"}, {outer, "o"}});
    w.op(20).opU16(kOpStoreLocal, 0);
    // Nested values are built from the inside out: a and b make the inner struct, two floats make
    // the array c, and these two cells together make outer.
    w.pushFloat(1).op(20).construct(53, {3}).typeCode(kOpConstructStruct, s);
    w.pushFloat(2).pushFloat(3).constructArray(kTypeFloat, 2).typeCode(kOpConstructStruct, outer);
    w.opU16(kOpStoreLocal, 1);
    // Each member step names the struct type it reads from: member 0 of outer gives inner, then
    // member 1 of s gives the vec3 b.
    w.opU16(kOpLoadLocal, 1).member(uint16_t(outer), 0).member(uint16_t(s), 1).opU8(48, 2).opU8(112, 3).op(kOpPop);
    w.opU16(kOpLoadLocal, 1).member(uint16_t(outer), 1).opU8(48, 1).typeCode(kOpArrayElement, kTypeFloat);
    w.op(kOpPop).opU16(kOpLoadLocal, 1).opU16(kOpLoadLocal, 1).op(95).op(kOpPop);
    w.localComponent(4, 3, 0).op(kOpPop);
    w.op(20).opU8(48, 1).opU8(115, 2).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
  }));
  seeds.emplace_back("host", image([](BytecodeWriter& w) {
    const int16_t s = w.addStruct({{kTypeMat4, "m"}});
    colourGlobal(w);
    w.addGlobal({s, "ray"});
    w.bindGlobal(16, w.addGlobal({kTypeFloat, "lights", 4}));  // built-in 440
    w.beginFunction({}, {{s, "lit"}});
    w.opU8(48, 1).opU16(3, 258).opU16(3, 259).opU16(3, 440).op(14).op(kOpPop).op(kOpPop);
    w.pushInt(3).op(20).construct(53, {3}).opU16(kOpCallBuiltin, 275).opU8(186, 0).opU8(192, 4).op(kOpPop);
    // Built-in 267 gets its arguments in push order: an int, two vec3 values and last the struct
    // local. The local is loaded without an earlier store.
    w.pushInt(1).op(20).construct(53, {3}).op(20).construct(53, {3}).opU16(kOpLoadLocal, 0);
    w.opU16(kOpCallBuiltin, 267).opU16(kOpLoadGlobal, 1).opU16(kOpCallBuiltin, 317).op(kOpPop);
    w.opU16(kOpLoadGlobal, 1).opU16(kOpCallBuiltin, 300).pushInt(0).opU16(kOpCallBuiltin, 314).op(kOpPop);
    w.pushInt(0).pushFloat(0.5f).pushFloat(1).opU8(194, 0x60).pushFloat(0.5f).opU8(193, 0x44);
    w.opU16(kOpCallBuiltin, 312).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
  }));
  return seeds;
}

}  // namespace shadervm
