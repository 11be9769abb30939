// Test fixture: a machine of the built shadervm.so (through dlopen) whose
// callback slot 0 (and slot 1 when asked) records the delivered colour and
// depth, shaders written with BytecodeWriter around a bound colour global,
// natives that record what they receive, and a look inside the machine's
// record (same header as the library) to see that a stopped run freed every
// buffer.
#pragma once
#include "glsl/shadervm/Opcodes.h"
#include "glsl/shadervm/ShaderMachine.h"
#include "glsl/shadervm/tests/ShaderVMLibrary.h"
#include "platform/glslfront/BytecodeWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace shadervm_test {

using namespace shadervm;
using glslfront::BuiltShader;
using glslfront::BytecodeWriter;
using glslfront::VarDesc;

struct RunCapture {
  int colourCalls = 0;
  float colour[4] = {};
  int depthCalls = 0;
  float depth = 0;
};

// What a recording native saw (the natives reach it through StartupInfo::hostWord48).
struct NativeCapture {
  int calls = 0;
  bool resultNull = false, argumentNull = false;
  uint16_t paramCount = 0;
  uint64_t hostWord56 = 0;
  uint8_t argumentValue[64] = {};
  std::vector<uint8_t> argumentBuffer;  // the first argument's viewed buffer bytes
  ptrdiff_t resultBelowArgument = 0;    // firstArgument - result, in cells
};

inline void recordNative(NativeCallArgs* a) {
  auto* c = reinterpret_cast<NativeCapture*>(a->hostWord48);
  ++c->calls;
  c->resultNull = !a->result;
  c->argumentNull = !a->firstArgument;
  c->paramCount = a->paramCount;
  c->hostWord56 = a->hostWord56;
  if (a->firstArgument) {
    std::memcpy(c->argumentValue, a->firstArgument->value, 64);
    if (a->firstArgument->data)
      c->argumentBuffer.assign(a->firstArgument->data, a->firstArgument->data + viewLength(a->firstArgument));
    if (a->result) c->resultBelowArgument = a->firstArgument - a->result;
  }
  if (a->result && !a->result->data) {
    const float seven = 7.0f;
    std::memcpy(a->result->value, &seven, 4);
  }
}

class MachineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(vm.ok()) << SHADERVM_LIBRARY << ": " << dlerror();
    ASSERT_EQ(vm.initialize(), 0);
    machine = makeMachine(false);
    ASSERT_TRUE(machine);
    natives[0] = &recorder;
    startup.natives = natives;
    startup.nativeCount = 1;
    startup.hostWord48 = reinterpret_cast<uint64_t>(&nativeCapture);
    startup.hostWord56 = 0x5656;
  }
  void TearDown() override {
    for (ShaderMachine* m : machines) vm.destroy(m);
    machines.clear();
  }

  ShaderMachine* makeMachine(bool depthSlot) {
    CallbackTable table{};
    table.slots[0] = reinterpret_cast<CallbackFn>(+[](const void* colour, void* user) {
      auto* r = static_cast<RunCapture*>(user);
      ++r->colourCalls;
      std::memcpy(r->colour, colour, sizeof r->colour);
    });
    if (depthSlot)
      table.slots[1] = reinterpret_cast<CallbackFn>(+[](float depth, void* user) {
        auto* r = static_cast<RunCapture*>(user);
        ++r->depthCalls;
        r->depth = depth;
      });
    const CallbackTable* ref = &table;
    ShaderMachine* m = vm.create(&ref);
    machines.push_back(m);
    return m;
  }

  // A shader with a vec4 colour global (global 0, bound to the colour output)
  // and the globals `extra` (1 on), whose entry function `body` writes.
  static std::shared_ptr<BuiltShader> colourShader(const std::function<void(BytecodeWriter&)>& body,
                                                   const std::vector<VarDesc>& locals = {},
                                                   const std::vector<VarDesc>& extra = {}) {
    BytecodeWriter w;
    w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
    for (const VarDesc& g : extra) w.addGlobal(g);
    w.beginFunction({}, locals);
    body(w);
    w.endFunction();
    return w.build();
  }

  // The machine keeps its shader bound after a run: the fixture keeps every shader alive.
  int run(const std::shared_ptr<BuiltShader>& s, ShaderMachine* m = nullptr, uint32_t timeLimit = 0xFFFFFFFFu) {
    kept.push_back(s);
    capture = RunCapture{};
    startup.userData = &capture;
    startup.timeLimit = timeLimit;
    return vm.execute(m ? m : machine, s->shader(), &startup);
  }

  // Every cell without a buffer and the heap one free block again.
  bool machineIsClean(ShaderMachine* m = nullptr) const {
    const ShaderMachine* r = m ? m : machine;
    for (int i = 0; i < kCellCapacity; ++i)
      if (r->cells[i].data) return false;
    return heapRoverSize(r->heap) == kMachineArenaSize && heapCheck(r->heap) && r->shader == nullptr;
  }

  ShaderVMLibrary vm;
  std::vector<std::shared_ptr<BuiltShader>> kept;  // destroyed after the machines
  ShaderMachine* machine = nullptr;
  std::vector<ShaderMachine*> machines;
  RunCapture capture;
  NativeCapture nativeCapture;
  NativeFunction recorder{{}, recordNative};
  const NativeFunction* natives[1] = {};
  StartupInfo startup{};
};

}  // namespace shadervm_test
