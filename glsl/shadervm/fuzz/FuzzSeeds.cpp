#include "glsl/shadervm/fuzz/FuzzSeeds.h"

#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/fuzz/FuzzShaderImage.h"
#include "platform/glslfront/BytecodeWriter.h"

#include <functional>

namespace shadervm {

namespace {

using glslfront::BytecodeWriter;

std::vector<uint8_t> image(const std::function<void(BytecodeWriter&)>& write) {
  BytecodeWriter w;
  write(w);
  auto built = w.build();
  return FuzzShaderImage::encode(*built->shader(), built->extent());
}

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
  seeds.emplace_back("calls", image([](BytecodeWriter& w) {
    colourGlobal(w);
    w.beginFunction({});
    w.op(kOpPushEmpty).pushFloat(3).opU16(kOpCall, 1).op(kOpPop).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
    w.beginFunction({{kTypeFloat, "x"}}, {{kTypeFloat, "a", 2}});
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
    BytecodeWriter::Label loop = w.newLabel(), done = w.newLabel();
    w.pushFloat(1).op(19).op(20).construct(61, {4}).typeCode(kOpConstructStruct, s).opU16(kOpStoreLocal, 0);
    w.opU16(kOpLoadLocal, 0).opU16(kOpStoreGlobal, 1);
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
    w.addNative(0, {{kTypeFloat, "x"}}, s);
  }));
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
  return seeds;
}

}  // namespace shadervm
