// The run loop and control flow through the built library: calls, returns and
// output delivery, jumps, the stack and frame limits, the IndexStack, discard,
// halt, natives, what persists between runs, bad code and the time limit.
#include "glsl/shadervm/tests/MachineFixture.h"

#include <chrono>

namespace shadervm_test {
namespace {

using Interpreter = MachineTest;

// Pushes vec4(1, 1, 1, 1) into the colour global.
void writeOnes(BytecodeWriter& w) { w.op(20).opU16(kOpStoreGlobal, 0); }

// The argument 3.0 is handed down through three calls and comes back as a vec4, so each frame has
// to find its own argument and its caller's result cell.
TEST_F(Interpreter, ThreeDeepCallChainDeliversItsValue) {
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.beginFunction({});  // main: colour = f1(3.0)
  // The caller pushes an empty cell for the result before the argument. After the call, kOpPop
  // removes the argument and leaves the result on top, ready to be stored.
  w.op(kOpPushEmpty).pushFloat(3.0f).opU16(kOpCall, 1).op(kOpPop).opU16(kOpStoreGlobal, 0).op(kOpReturn);
  w.endFunction();
  for (int depth = 1; depth <= 2; ++depth) {  // f1, f2: return the next one's value
    // The local gives the frame a second cell beside the argument, so finding the result cell
    // cannot depend on the argument being the frame's sole cell.
    w.beginFunction({{kTypeFloat, "x"}}, {{kTypeVec4, "unused"}});
    // Function numbers follow the order of definition, with main as 0, so f1 calls 2 and f2 calls
    // 3. The value on top of the stack is then passed on to the caller.
    w.op(kOpPushEmpty).opU16(kOpLoadLocal, 0).opU16(kOpCall, uint16_t(depth + 1)).op(kOpPop).op(kOpReturnValue);
    w.endFunction();
  }
  w.beginFunction({{kTypeFloat, "z"}});  // f3: vec4(z)
  w.opU16(kOpLoadLocal, 0).construct(54, {1}).op(kOpReturnValue2);
  w.endFunction();
  std::shared_ptr<BuiltShader> s = w.build();
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(capture.colourCalls, 1);
  for (float c : capture.colour) EXPECT_EQ(c, 3.0f);
}

// Returning from the entry function delivers colour first and then depth. An installed slot
// without its global ends the run with 14.
TEST_F(Interpreter, OutputDelivery) {
  // No colour global with slot 0 installed.
  BytecodeWriter w;
  w.beginFunction({});
  w.op(kOpReturn);
  w.endFunction();
  std::shared_ptr<BuiltShader> noColour = w.build();
  EXPECT_EQ(run(noColour), 14);
  EXPECT_EQ(capture.colourCalls, 0);

  // The depth slot: its global's first component, or 14 without one.
  ShaderMachine* withDepth = makeMachine(true);
  auto colourOnly = colourShader([](BytecodeWriter& w) { writeOnes(w); w.op(kOpReturn); });
  EXPECT_EQ(run(colourOnly, withDepth), 14);
  // Colour was delivered before the missing depth global was noticed, so a run that ends with 14
  // may already have called the host.
  EXPECT_EQ(capture.colourCalls, 1);
  EXPECT_EQ(capture.depthCalls, 0);

  BytecodeWriter d;
  d.bindGlobal(kColourOutputBinding, d.addGlobal({kTypeVec4, "colour"}));
  d.bindGlobal(kDepthOutputBinding, d.addGlobal({kTypeFloat, "depth"}));
  d.beginFunction({});
  // Colour is not written here but has to be delivered all the same, or the run would not end with
  // 0.
  d.pushFloat(0.25f).opU16(kOpStoreGlobal, 1).op(kOpReturn);
  d.endFunction();
  std::shared_ptr<BuiltShader> both = d.build();
  EXPECT_EQ(run(both, withDepth), 0);
  EXPECT_EQ(capture.depthCalls, 1);
  EXPECT_EQ(capture.depth, 0.25f);
}

TEST_F(Interpreter, JumpIfZeroJumpsOnZeroAndAlwaysPops) {
  for (int value : {0, 1}) {
    SCOPED_TRACE(value);
    // With 0 the jump skips writeOnes() and colour stays 0. With 1 the code falls through and
    // colour becomes 1.
    auto s = colourShader([value](BytecodeWriter& w) {
      BytecodeWriter::Label skip = w.newLabel();
      w.pushInt(value).jump(kOpJumpIfZero, skip);
      writeOnes(w);
      w.place(skip);
      w.op(kOpReturn);
    });
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(capture.colour[0], value ? 1.0f : 0.0f);
    EXPECT_TRUE(machine->frames[0].stackTop == -1);  // the tested value was popped
  }
}

// An overflow has to release what the abandoned frames hold, so that the same machine can run
// another shader afterwards.
TEST_F(Interpreter, StackOverflowStopsAndTheMachineRunsAgain) {
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.beginFunction({}, {{kTypeVec4, "v"}});  // endless recursion, one local per frame
  // Function 0 calls itself, and the kOpReturn after the call is never reached.
  w.opU16(kOpCall, 0).op(kOpReturn);
  w.endFunction();
  std::shared_ptr<BuiltShader> endless = w.build();
  EXPECT_EQ(run(endless), 10);
  EXPECT_STREQ(vm.errorString(10), "Stack overflow.");
  // The frame array has grown a long way before the run stops, so the clean-up below covers many
  // frames.
  EXPECT_GE(machine->frameCapacity, 1998);
  EXPECT_TRUE(machineIsClean());
  auto fine = colourShader([](BytecodeWriter& w) { writeOnes(w); w.op(kOpReturn); });
  EXPECT_EQ(run(fine), 0);
  EXPECT_EQ(capture.colourCalls, 1);
}

// Functions 0 to 299 each call the next one, and function 300 writes the colour. That makes 301
// frames live at the deepest point, for which the capacity has grown to 512.
TEST_F(Interpreter, DeepCallsGrowTheFrames) {
  constexpr int kDepth = 300;
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  for (int i = 0; i < kDepth; ++i) {
    w.beginFunction({});
    w.opU16(kOpCall, uint16_t(i + 1)).op(kOpReturn);
    w.endFunction();
  }
  w.beginFunction({});
  writeOnes(w);
  w.op(kOpReturn);
  w.endFunction();
  std::shared_ptr<BuiltShader> s = w.build();
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(capture.colour[3], 1.0f);
  EXPECT_EQ(machine->frameCapacity, 512);
}

TEST_F(Interpreter, IndexStackHolds256Entries) {
  for (int pushes : {256, 257}) {
    SCOPED_TRACE(pushes);
    auto s = colourShader([pushes](BytecodeWriter& w) {
      // All but the last entry are pushed as immediates, so opcode 47 makes the push that meets
      // the limit. For 257 the loop ends at i = 255, which still fits the operand byte.
      for (int i = 0; i < pushes - 1; ++i) w.opU8(48, uint8_t(i));
      w.pushInt(5).op(47).op(kOpReturn);  // the last push from the value stack
    });
    // The 256th entry still fits, and the 257th stops the run with 15.
    EXPECT_EQ(run(s), pushes == 256 ? 0 : 15);
  }
}

TEST_F(Interpreter, DiscardAndHalt) {
  // An array of 8 floats, so that the frame owns a buffer which discard and halt have to release.
  const std::vector<VarDesc> structLocal = {{kTypeFloat, "s", 8}};
  // Loading the local puts a second reference to its buffer on the stack, so the discard has both
  // the stack cell and the local to release.
  auto discard = colourShader([](BytecodeWriter& w) { writeOnes(w); w.opU16(kOpLoadLocal, 0).op(kOpDiscard); },
                              structLocal, {{kTypeFloat, "table", 4}});
  EXPECT_EQ(run(discard), 13);
  // The shader had already written ones to the colour global, and discard still keeps them from
  // the host.
  EXPECT_EQ(capture.colourCalls, 0);
  EXPECT_TRUE(machineIsClean());

  // An uncounted copy (opcode 33) on the stack is not released a second time.
  auto copied = colourShader([](BytecodeWriter& w) { w.opU16(kOpLoadLocal, 0).op(33).op(kOpDiscard); }, structLocal);
  EXPECT_EQ(run(copied), 13);
  EXPECT_TRUE(machineIsClean());
  EXPECT_TRUE(heapCheck(machine->heap));

  // Halt delivers the colour even without a depth output, then frees everything.
  ShaderMachine* withDepth = makeMachine(true);
  auto halt = colourShader([](BytecodeWriter& w) { writeOnes(w); w.opU16(kOpLoadLocal, 0).op(kOpHalt); },
                           structLocal);
  // The same lack of a depth global makes a normal return end with 14. Halt ends with 18 and does
  // not call the depth slot.
  EXPECT_EQ(run(halt, withDepth), 18);
  EXPECT_EQ(capture.colourCalls, 1);
  EXPECT_EQ(capture.colour[0], 1.0f);
  EXPECT_EQ(capture.depthCalls, 0);
  EXPECT_TRUE(machineIsClean(withDepth));
}

TEST_F(Interpreter, NativeCalls) {
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.beginFunction({});
  w.opU16(kOpCall, 1);                                          // no parameters, no result
  w.op(kOpReturn);
  w.endFunction();
  // Natives share the numbering of functions, so this one is function 1. The 0 is its index in the
  // table of natives given at startup.
  w.addNative(0, {});
  std::shared_ptr<BuiltShader> bare = w.build();
  EXPECT_EQ(run(bare), 0);
  EXPECT_EQ(nativeCapture.calls, 1);
  EXPECT_TRUE(nativeCapture.resultNull);
  EXPECT_TRUE(nativeCapture.argumentNull);
  EXPECT_EQ(nativeCapture.hostWord56, 0x5656u);

  // One argument and a float result: the result cell lies below the argument.
  BytecodeWriter a;
  a.bindGlobal(kColourOutputBinding, a.addGlobal({kTypeVec4, "colour"}));
  a.beginFunction({});
  // Same calling order as for bytecode functions: an empty result cell, the argument, the call,
  // then a pop of the argument. The float left over is spread into a vec4.
  a.op(kOpPushEmpty).pushFloat(2.5f).opU16(kOpCall, 1).op(kOpPop).construct(54, {1}).opU16(kOpStoreGlobal, 0);
  a.op(kOpReturn);
  a.endFunction();
  a.addNative(0, {{kTypeFloat, "x"}}, kTypeFloat);
  std::shared_ptr<BuiltShader> withArgument = a.build();
  // Reset so that the checks below describe this call and not the one before.
  nativeCapture = NativeCapture{};
  EXPECT_EQ(run(withArgument), 0);
  EXPECT_FALSE(nativeCapture.resultNull);
  EXPECT_EQ(nativeCapture.paramCount, 1);
  EXPECT_EQ(nativeCapture.resultBelowArgument, 1);
  float argument;
  std::memcpy(&argument, nativeCapture.argumentValue, 4);
  EXPECT_EQ(argument, 2.5f);
  EXPECT_EQ(capture.colour[2], 7.0f);  // what the native wrote

  // Bad natives.
  NativeFunction unresolved{{}, nullptr};
  // The count given with this table is 2, so index 1 passes the range check and reaches the null
  // entry.
  const NativeFunction* withNull[2] = {&recorder, nullptr};
  const NativeFunction* withUnresolved[1] = {&unresolved};
  struct Case {
    const char* label;
    int16_t nativeIndex;
    const NativeFunction* const* table;
    int16_t count;
    int expected;
  };
  // 20 means that no table entry was found for the index, and 21 that the entry exists but has no
  // function to call.
  const Case cases[] = {
      {"index not below the count", 1, natives, 1, 20},
      {"index below -1", -2, natives, 1, 20},
      {"no table", 0, nullptr, 1, 20},
      {"null entry", 1, withNull, 2, 20},
      {"no function pointer", 0, withUnresolved, 1, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BytecodeWriter b;
    b.bindGlobal(kColourOutputBinding, b.addGlobal({kTypeVec4, "colour"}));
    b.beginFunction({});
    b.opU16(kOpCall, 1).op(kOpReturn);
    b.endFunction();
    b.addNative(c.nativeIndex, {});
    std::shared_ptr<BuiltShader> s = b.build();
    // Replaces the fixture's natives for the rest of the test, so calls that need the recorder
    // have to come before this loop.
    startup.natives = c.table;
    startup.nativeCount = c.count;
    EXPECT_EQ(run(s), c.expected);
    EXPECT_TRUE(machineIsClean());
  }
}

TEST_F(Interpreter, CallOfMissingOrEmptyFunctionGives3) {
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.beginFunction({});
  w.opU16(kOpCall, 1).op(kOpReturn);
  w.endFunction();
  // Marked as a bytecode function but given no code, so the call finds an entry with nothing to
  // run.
  w.addNative(kBytecodeFunction, {});
  std::shared_ptr<BuiltShader> empty = w.build();
  EXPECT_EQ(run(empty), 3);
  // Changes the record in place. Function 1 is no longer below the count of 1, and the same call
  // has to fail with the same code.
  empty->shader()->functionCount = 1;  // the call's index is now past the table
  EXPECT_EQ(run(empty), 3);
}

// A global is set on the first run and kept for the next run of the same
// shader; another shader in between makes the third run start afresh.
TEST_F(Interpreter, GlobalsPersistAcrossRunsOfOneShader) {
  // Each call builds a separate shader with the same code, so `a` and `b` differ by identity
  // alone.
  auto counter = [] {
    return colourShader(
        [](BytecodeWriter& w) {
          BytecodeWriter::Label first = w.newLabel();
          // `seen` starts at 0, so a fresh run jumps to `first` and gives colour 1. A run that
          // finds 1 there falls through and gives colour 2.
          w.opU16(kOpLoadGlobal, 1).jump(kOpJumpIfZero, first);
          w.pushFloat(2.0f).construct(54, {1}).opU16(kOpStoreGlobal, 0).op(kOpReturn);  // later runs
          w.place(first);
          w.op(22).opU16(kOpStoreGlobal, 1);  // seen = 1
          writeOnes(w);
          w.op(kOpReturn);
        },
        {}, {{kTypeInt, "seen"}});
  };
  auto a = counter(), b = counter();
  struct Step {
    std::shared_ptr<BuiltShader> shader;
    float colour;
  };
  // The second run of `a` finds `seen` set and gives 2. Running `b` starts afresh, and so does the
  // next run of `a`, which gives 1 again before the last one gives 2.
  const Step steps[] = {{a, 1}, {a, 2}, {b, 1}, {a, 1}, {a, 2}};
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    ASSERT_EQ(run(s.shader), 0);
    EXPECT_EQ(capture.colour[0], s.colour);
  }
}

TEST_F(Interpreter, BadCode) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> body;
    int expected;
  };
  // The failing bodies have no return, so the opcode itself has to end the run. The no-operation
  // row ends with a return and gives 0 if each opcode is passed over.
  const Case cases[] = {
      {"opcode 206", [](BytecodeWriter& w) { w.raw({206}); }, 6},
      {"opcode 255", [](BytecodeWriter& w) { w.raw({255}); }, 6},
      {"reserved opcode 196", [](BytecodeWriter& w) { w.op(196); }, 17},
      {"opcode 10", [](BytecodeWriter& w) { w.opU16(kOpNotImplemented, 1); }, 17},
      {"no-operation opcodes", [](BytecodeWriter& w) { w.op(0).op(45).op(46).op(49).op(50).op(51).op(kOpReturn); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The array local gives the frame a buffer, so stopping on a bad opcode has something to
    // release.
    auto s = colourShader(c.body, {{kTypeFloat, "arr", 3}});
    EXPECT_EQ(run(s), c.expected);
    if (c.expected) {
      EXPECT_TRUE(machineIsClean());
    }
  }
  EXPECT_STREQ(vm.errorString(6), "Illegal instruction.");
}

// The run has to stop by itself with 11, not before the limit, and leave the machine fit for
// further runs.
TEST_F(Interpreter, TimeLimitStopsAnEndlessLoop) {
  auto endless = colourShader(
      [](BytecodeWriter& w) {
        BytecodeWriter::Label top = w.newLabel();
        w.place(top);
        // Each pass has to leave the stack as high as it found it. Otherwise the loop would end
        // with the stack overflow code 10 before the time limit was reached.
        w.opU16(kOpLoadLocal, 0).op(14).jump(kOpJump, top);
      },
      {{kTypeFloat, "arr", 16}});
  // A steady clock, so that a change of the system time cannot distort the measurement.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(endless, nullptr, 50), 11);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 50.0);
  // A wide upper bound, which leaves room for a slow or busy computer.
  EXPECT_LT(ms, 5000.0);
  EXPECT_TRUE(machineIsClean());
  auto fine = colourShader([](BytecodeWriter& w) { writeOnes(w); w.op(kOpReturn); });
  // The earlier timeout must not carry over to the next run on this machine.
  EXPECT_EQ(run(fine, nullptr, 50), 0);
  // A limit of 0 must not stop a short shader before it finishes.
  EXPECT_EQ(run(fine, nullptr, 0), 0);
}

}  // namespace
}  // namespace shadervm_test
