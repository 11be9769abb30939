// Loads, stores, constants, stack shuffles and constructors through the built
// library. Values are read back through the colour output, through a native
// that records its argument, or (for globals after a run) from the machine's cells.
#include "glsl/shadervm/tests/MachineFixture.h"

namespace shadervm_test {
namespace {

using DataOpcodes = MachineTest;

// Builds small bytecode programs, runs them and compares the raw result bytes with values worked
// out by hand. Most programs come from withInspector(), whose native hands back the value on top
// of the stack; others write the colour global. Several tests also look at the machine after the
// run, at its stack top, global cells, reference counts or heap, so those checks must come before
// the machine runs again. Table-driven cases build a fresh shader each and name themselves through
// SCOPED_TRACE.
std::vector<float> floatsOf(const uint8_t* bytes, size_t count) {
  std::vector<float> v(count);
  std::memcpy(v.data(), bytes, 4 * count);
  return v;
}

// Passes the top to native 0 (one parameter, no result) and pops it.
void inspectTop(BytecodeWriter& w, uint16_t nativeFunction) { w.opU16(kOpCall, nativeFunction).op(kOpPop); }

// A shader whose entry `body` may call the recording native as function 1.
std::shared_ptr<BuiltShader> withInspector(const std::function<void(BytecodeWriter&)>& body,
                                           const std::vector<VarDesc>& locals = {},
                                           const std::vector<VarDesc>& globals = {},
                                           const std::vector<std::vector<VarDesc>>& structs = {}) {
  BytecodeWriter w;
  for (const auto& members : structs) w.addStruct(members);
  // The order of these calls sets the numbers the tests use: colour is global 0, so the globals
  // passed in start at 1, and the entry is function 0, so the native added last is function 1.
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  for (const VarDesc& g : globals) w.addGlobal(g);
  w.beginFunction({}, locals);
  body(w);
  w.op(kOpReturn);
  w.endFunction();
  w.addNative(0, {{kTypeFloat, "value"}});
  return w.build();
}

TEST_F(DataOpcodes, SwizzleStoreWritesTheMaskedComponents) {
  // local.zx = vec2(5, 6): component 2 gets 5, component 0 gets 6.
  constexpr int16_t kMask = int16_t((2 << 8) | (0 << 2) | 2);
  // The component count sits from bit 8 up, then two bits per component from the lowest: 512 + 0 +
  // 2 = 514. The path step holds it negated, which keeps it apart from plain indices, which are
  // not negative.
  auto s = colourShader(
      [](BytecodeWriter& w) {
        w.pushFloat(5).pushFloat(6).construct(52, {1, 1}).storePathImm(kOpStoreLocalPathImm, 0, {int16_t(-kMask)});
        // Opcode 32 pushes 1.0 as the fourth component. The y component was never stored and reads
        // as 0, so the colour is (6, 0, 5, 1).
        w.opU16(kOpLoadLocal, 0).op(32).construct(54, {3, 1}).opU16(kOpStoreGlobal, 0);
        w.op(kOpReturn);
      },
      {{kTypeVec3, "local"}});
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(floatsOf(reinterpret_cast<uint8_t*>(capture.colour), 4), (std::vector<float>{6, 0, 5, 1}));
}

TEST_F(DataOpcodes, PathStores) {
  // Laid out as 8 floats: a at 0, b at 1 to 3, m at 4 to 7. The path {1, 1} is therefore float 2,
  // and column 1 of m is floats 6 and 7.
  const std::vector<std::vector<VarDesc>> structs = {{{kTypeFloat, "a"}, {kTypeVec3, "b"}, {kTypeMat2, "m"}}};
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> store;
    std::vector<float> expected;  // the struct global's 8 floats after the run
  };
  // Steps taken from the stack are pushed last step first: the matrix case pushes column 1, then
  // member 2 on top. An index past the end drops the store, yet the run still returns 0.
  const Case cases[] = {
      {"member, immediate", [](BytecodeWriter& w) { w.pushFloat(4).storePathImm(kOpStoreGlobalPathImm, 1, {0}); },
       {4, 0, 0, 0, 0, 0, 0, 0}},
      {"component of a member", [](BytecodeWriter& w) { w.pushFloat(5).storePathImm(kOpStoreGlobalPathImm, 1, {1, 1}); },
       {0, 0, 5, 0, 0, 0, 0, 0}},
      {"matrix column from the stack",
       [](BytecodeWriter& w) { w.pushFloat(7).pushFloat(8).construct(52, {1, 1}).op(22).op(23).storePath(kOpStoreGlobalPath, 1, 2); },
       {0, 0, 0, 0, 0, 0, 7, 8}},
      {"member index past the struct", [](BytecodeWriter& w) { w.pushFloat(9).storePathImm(kOpStoreGlobalPathImm, 1, {3}); },
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"component past the vector", [](BytecodeWriter& w) { w.pushFloat(9).storePathImm(kOpStoreGlobalPathImm, 1, {1, 3}); },
       {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = withInspector(c.store, {}, {{0, "thing"}}, structs);
    ASSERT_EQ(run(s), 0);
    // Holds for the dropped stores too: they must still take their operands off the stack.
    EXPECT_EQ(machine->frames[0].stackTop, -1);  // value and steps popped
    const ValueCell& g = machine->cells[1];
    ASSERT_TRUE(g.data);
    EXPECT_EQ(floatsOf(g.data, 8), c.expected);
  }
}

TEST_F(DataOpcodes, OutOfRangeStackStoreWritesNothing) {
  auto s = withInspector(
      [](BytecodeWriter& w) {
        w.pushFloat(9).pushInt(5).storePath(kOpStoreLocalPath, 0, 1);  // element 5 of 5
        w.pushFloat(3).pushInt(4).storePath(kOpStoreLocalPath, 0, 1);  // element 4
        w.opU16(kOpLoadLocal, 0);
        inspectTop(w, 1);
      },
      {{kTypeFloat, "a", 5}});
  ASSERT_EQ(run(s), 0);
  // An array reaches the native as a buffer, here 5 floats of 4 bytes; basic values are read from
  // argumentValue instead.
  ASSERT_EQ(nativeCapture.argumentBuffer.size(), 20u);
  EXPECT_EQ(floatsOf(nativeCapture.argumentBuffer.data(), 5), (std::vector<float>{0, 0, 0, 0, 3}));
}

TEST_F(DataOpcodes, StoreOfASharedStructCopies) {
  const std::vector<std::vector<VarDesc>> structs = {{{kTypeFloat, "a"}}};
  auto s = withInspector(
      [](BytecodeWriter& w) {
        w.opU16(kOpLoadLocal, 0).opU16(kOpStoreGlobal, 1);               // shared (count 2): the global copies
        // The local started as 1. If the global still shared its buffer, this write would show up
        // there as well; instead the native sees 2 and the global keeps 1.
        w.pushFloat(2).storePathImm(kOpStoreLocalPathImm, 0, {0});      // change through the local
        w.opU16(kOpLoadLocal, 0);
        inspectTop(w, 1);
      },
      {{0, "s", 0, 0, glslfront::componentBytes({1})}}, {{0, "g"}}, structs);
  ASSERT_EQ(run(s), 0);
  EXPECT_EQ(floatsOf(nativeCapture.argumentBuffer.data(), 1)[0], 2.0f);
  EXPECT_EQ(floatsOf(machine->cells[1].data, 1)[0], 1.0f);
  // The global is the sole owner of its copy.
  EXPECT_EQ(bufferRefCount(&machine->cells[1]), 1);
}

TEST_F(DataOpcodes, ReferenceCountsOfStackShuffles) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> body;
    int globalCount;  // the struct global's reference count after the run
  };
  // A load adds a reference to the global's buffer. Opcode 14 gives it back, while kOpPop only
  // drops the cell. That is why a duplicate followed by kOpPop and 14 ends at 1, and why the last
  // case, which uses kOpPop alone, ends at 2.
  const Case cases[] = {
      {"load shares", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).opU16(kOpStoreLocal, 0); }, 1},
      {"load then pop with release", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).op(14); }, 1},
      {"duplicate then pop", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).op(33).op(kOpPop).op(14); }, 1},
      {"store keeps the top", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).opU16(kOpStoreLocalKeep, 0).op(14); },
       1},
      {"make exclusive copies", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).op(35).opU16(kOpStoreGlobal, 1); },
       1},
      {"leftover reference", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).op(22).op(34).op(kOpPop).op(kOpPop); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Local and global are both float[2]: arrays live in counted buffers, which a plain float
    // would not.
    auto s = withInspector(c.body, {{kTypeFloat, "l", 2}}, {{kTypeFloat, "g", 2}});
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(bufferRefCount(&machine->cells[1]), c.globalCount);
  }
  // Making a basic top exclusive fails.
  auto basic = withInspector([](BytecodeWriter& w) { w.op(22).op(35); });
  EXPECT_EQ(run(basic), 9);
}

TEST_F(DataOpcodes, Constants) {
  struct Case {
    uint8_t opcode;
    int32_t bits;
  };
  const float one = 1.0f;
  int32_t oneBits;
  std::memcpy(&oneBits, &one, 4);
  // Compared as raw bits, so integers and floats share one table. The integer rows follow opcode
  // minus 21: 26 gives 5, 30 gives 9. Opcodes 19 and 20 push more than one component, and only the
  // first is checked here.
  const Case cases[] = {{21, 0}, {22, 1}, {26, 5}, {30, 9}, {31, 0}, {32, oneBits}, {19, 0}, {20, oneBits}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.opcode));
    auto s = withInspector([&c](BytecodeWriter& w) {
      w.op(c.opcode);
      inspectTop(w, 1);
    });
    ASSERT_EQ(run(s), 0);
    int32_t got;
    std::memcpy(&got, nativeCapture.argumentValue, 4);
    EXPECT_EQ(got, c.bits);
  }
  auto immediate = withInspector([](BytecodeWriter& w) {
    // The first two instructions carry one-byte operands. If the machine stepped over them by the
    // wrong length, decoding would slip and -7 would not arrive.
    w.opU8(kOpPushU8, 200).opU8(13, 1).pushInt(-7);
    inspectTop(w, 1);
  });
  ASSERT_EQ(run(immediate), 0);
  int32_t got;
  std::memcpy(&got, nativeCapture.argumentValue, 4);
  EXPECT_EQ(got, -7);
}

TEST_F(DataOpcodes, VectorAndMatrixConstructors) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> build;
    std::vector<float> expected;
  };
  // The list given to construct() holds the component count of each operand. Matrices are stored
  // by column, so a smaller matrix skips the rest of each column: column 1 starts at float 4 in a
  // mat4, giving {0, 1, 4, 5}, and at float 3 in a mat3, giving {0, 1, 3, 4}. A single scalar
  // fills the diagonal.
  const Case cases[] = {
      {"vec4 from vec2, float, float",
       [](BytecodeWriter& w) {
         w.pushFloat(1).pushFloat(2).construct(52, {1, 1}).pushFloat(3).pushFloat(4).construct(54, {2, 1, 1});
       },
       {1, 2, 3, 4}},
      {"vec3 splat", [](BytecodeWriter& w) { w.pushFloat(6).construct(59, {1}); }, {6, 6, 6}},
      {"vec2 drops extra components", [](BytecodeWriter& w) { w.op(20).construct(55, {4}); }, {1, 1}},
      {"mat3 from 2.0", [](BytecodeWriter& w) { w.pushFloat(2).construct(62, {1}); }, {2, 0, 0, 0, 2, 0, 0, 0, 2}},
      {"mat2 from mat4",
       [](BytecodeWriter& w) {
         for (int i = 0; i < 16; ++i) w.pushFloat(float(i));
         w.construct(63, std::vector<uint8_t>(16, 1)).construct(61, {16});
       },
       {0, 1, 4, 5}},
      {"mat2 from mat3",
       [](BytecodeWriter& w) {
         for (int i = 0; i < 9; ++i) w.pushFloat(float(i));
         w.construct(62, std::vector<uint8_t>(9, 1)).construct(61, {9});
       },
       {0, 1, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = withInspector([&c](BytecodeWriter& w) {
      c.build(w);
      inspectTop(w, 1);
    });
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(machine->frames[0].stackTop, -1);  // one cell was left for the result
    EXPECT_EQ(floatsOf(nativeCapture.argumentValue, c.expected.size()), c.expected);
  }
}

TEST_F(DataOpcodes, StructAndArrayConstructors) {
  const std::vector<std::vector<VarDesc>> structs = {{{kTypeFloat, "a"}, {kTypeVec2, "b"}},
                                                      {{0, "inner"}, {kTypeFloat, "c"}}};
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> build;
    std::vector<float> expected;
  };
  // Members are packed without gaps, so a nested struct adds its floats in place: {1, (0, 0)} and
  // then 4 gives {1, 0, 0, 4}. Opcodes 19 and 20 supply the vec2 member as zeros and ones.
  const Case cases[] = {
      {"struct", [](BytecodeWriter& w) { w.pushFloat(1).pushFloat(2).pushFloat(3).construct(52, {1, 1}).typeCode(kOpConstructStruct, 0); },
       {1, 2, 3}},
      {"struct of a struct",
       [](BytecodeWriter& w) {
         w.pushFloat(1).op(19).typeCode(kOpConstructStruct, 0).pushFloat(4).typeCode(kOpConstructStruct, 1);
       },
       {1, 0, 0, 4}},
      {"float array", [](BytecodeWriter& w) { w.pushFloat(5).pushFloat(6).pushFloat(7).constructArray(kTypeFloat, 3); },
       {5, 6, 7}},
      {"struct array",
       [](BytecodeWriter& w) {
         w.pushFloat(1).op(19).typeCode(kOpConstructStruct, 0).pushFloat(2).op(20).typeCode(kOpConstructStruct, 0);
         w.constructArray(0, 2);
       },
       {1, 0, 0, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = withInspector([&c](BytecodeWriter& w) {
      c.build(w);
      // Pops with opcode 14 rather than through inspectTop(): the result owns a heap buffer, which
      // must be released for the heap check below to hold.
      w.opU16(kOpCall, 1).op(14);
    }, {}, {}, structs);
    ASSERT_EQ(run(s), 0);
    ASSERT_EQ(nativeCapture.argumentBuffer.size(), 4 * c.expected.size());
    EXPECT_EQ(floatsOf(nativeCapture.argumentBuffer.data(), c.expected.size()), c.expected);
    EXPECT_EQ(heapRoverSize(machine->heap), kMachineArenaSize);  // every operand buffer came back
  }

  // Missing struct types.
  auto s = withInspector([](BytecodeWriter& w) { w.pushFloat(1).op(19).typeCode(kOpConstructStruct, 0); }, {}, {},
                         structs);
  const ShaderStructType* const* table = s->shader()->structTypes;
  // No table at all and a table with a null entry are separate failures, with codes 2 and 22.
  s->shader()->structTypes = nullptr;
  EXPECT_EQ(run(s), 2);
  const ShaderStructType* nullEntry[1] = {nullptr};
  s->shader()->structTypes = nullEntry;
  EXPECT_EQ(run(s), 22);
  // nullEntry is a local array, so the record is pointed back at its own table.
  s->shader()->structTypes = table;
  auto empty = withInspector([](BytecodeWriter& w) { w.constructArray(kTypeFloat, 0); });
  EXPECT_EQ(run(empty), 9);
}

// A host-supplied global is loaded through the variable hook (slot 54).
TEST_F(DataOpcodes, VariableHookSuppliesGlobals) {
  struct Seen {
    int calls = 0;
    uint32_t index = 0;
    int32_t indexTop = 0;
  };
  // Static because the hooks must convert to plain function pointers and so cannot capture; the
  // reset below keeps a repeated run of the test from adding to old counts.
  static Seen seen;
  seen = Seen{};
  CallbackTable table{};
  table.slots[0] = reinterpret_cast<CallbackFn>(+[](const void* colour, void* user) {
    std::memcpy(static_cast<RunCapture*>(user)->colour, colour, 16);
  });
  table.slots[54] = reinterpret_cast<CallbackFn>(+[](VariableHookArgs* a) {
    ++seen.calls;
    seen.index = a->globalIndex;
    seen.indexTop = a->indexTop;
    const float v[4] = {0.5f, 0.25f, 0.125f, 1};
    // Copies no more than the variable's own size, so a variable smaller than a vec4 is not
    // overrun.
    std::memcpy(a->value, v, a->variable->size < 16 ? a->variable->size : 16);
  });
  const CallbackTable* ref = &table;
  ShaderMachine* hooked = vm.create(&ref);
  machines.push_back(hooked);
  // Opcode 48 with operand 3 is what the hook sees as indexTop. tint is global 1 and is loaded
  // once, so exactly one hook call is expected.
  auto s = colourShader([](BytecodeWriter& w) { w.opU8(48, 3).opU16(kOpLoadGlobal, 1).opU16(kOpStoreGlobal, 0).op(kOpReturn); },
                        {}, {{kTypeVec4, "tint", 0, kVarUniform}});
  ASSERT_EQ(run(s, hooked), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.index, 1u);
  EXPECT_EQ(seen.indexTop, 3);
  EXPECT_EQ(floatsOf(reinterpret_cast<uint8_t*>(capture.colour), 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 1}));
  // Without a hook the load pushes a cell and the run goes on.
  EXPECT_EQ(run(s), 0);
}

}  // namespace
}  // namespace shadervm_test
