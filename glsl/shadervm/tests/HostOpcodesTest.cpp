// The opcodes the host serves, through the built library on RecordingHost:
// built-in functions (37), built-in variables (3), derivatives and texture
// lookups, and the reserved opcodes. Each shader also passes the structure
// check, and malformed operands are refused by it.
#include "glsl/shadervm/tests/MachineFixture.h"
#include "platform/glslfront/RecordingHost.h"

#include <cmath>

namespace shadervm_test {
namespace {

using glslfront::HostCall;
using glslfront::RecordingHost;

// Packs floats into raw bytes, the form in which host.answer() takes the result that a slot is to
// give back.
std::vector<uint8_t> floatBytes(std::initializer_list<float> v) { return glslfront::componentBytes(v); }

// Fixture that gives each run() a new machine and an emptied call record, so host.calls holds just
// the calls of the latest run. A test sets the host's answers first, then calls run(), then reads
// the result code, host.calls and the cells left in `machine`.
class HostOpcodes : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on with a library
    // that did not load.
    ASSERT_TRUE(vm.ok()) << SHADERVM_LIBRARY << ": " << dlerror();
    ASSERT_EQ(vm.initialize(), 0);
  }
  // Runs before the fixture's members are destroyed, so the library, the host and the kept shaders
  // still exist while the machines are destroyed.
  void TearDown() override {
    for (ShaderMachine* m : machines) vm.destroy(m);
  }
  // vm.create takes the address of a table pointer. For "no table" the address itself is null,
  // which differs from a table whose slots are null. `ref` is a local, so its address holds only
  // for the call.
  ShaderMachine* makeMachine(const CallbackTable* table) {
    const CallbackTable* ref = table;
    ShaderMachine* m = vm.create(table ? &ref : nullptr);
    machines.push_back(m);
    return m;
  }
  // Runs `s` (which must pass the structure check) on a machine of `table`, the host's by default.
  int run(const std::shared_ptr<BuiltShader>& s, const CallbackTable* table = nullptr, bool noTable = false) {
    StructureCheckResult check;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A shader that
    // fails the check is therefore still executed, and the test is marked as failed.
    EXPECT_TRUE(vmShaderStructureCheck(s->shader(), s->extent(), &check)) << check.reason;
    // The machine lives until TearDown, past the caller's own pointer to the shader, so the
    // fixture holds the shader as well.
    kept.push_back(s);
    // `noTable` wins over `table`. With neither given, the host's own table is used.
    machine = makeMachine(noTable ? nullptr : table ? table : &host.table());
    // Empties the call record. Answers are set before run() and expected afterwards, so they have
    // to outlast this call.
    host.clear();
    startup.userData = &host;
    // The largest 32-bit value, so that the time limit does not cut a run short.
    startup.timeLimit = 0xFFFFFFFFu;
    return vm.execute(machine, s->shader(), &startup);
  }
  // Operand cells left by the entry function (without locals) of the last run.
  int stackHeight() const { return machine->frames[0].stackTop + 1; }

  // Declared first and so destroyed last, after the host and the shaders.
  ShaderVMLibrary vm;
  RecordingHost host;
  std::vector<std::shared_ptr<BuiltShader>> kept;
  std::vector<ShaderMachine*> machines;
  // Borrowed from `machines`: the one made by the latest run(). The next run() replaces it, so
  // look at its cells before that.
  ShaderMachine* machine = nullptr;
  // Kept between the runs of one test. Values set by a test stay in place, while run() overwrites
  // userData and timeLimit.
  StartupInfo startup{};
};

// Pushes three float cells and joins them into one vec3 cell. An operand made this way counts as
// one cell, so 275 with an int and a vec3 takes two.
void pushVec3(BytecodeWriter& w, float x, float y, float z) {
  w.pushFloat(x).pushFloat(y).pushFloat(z).construct(53, {1, 1, 1});
}

// A shader whose global 0 is the colour output, global 1 a 64-byte struct
// (the ray of 317: kind 13 at 8, flags 5 at 12, multiplier at 16, IOR at 36,
// direction at 40, normal at 52) and local 0 a struct of one vec4.
std::shared_ptr<BuiltShader> builtinShader(const std::function<void(BytecodeWriter&)>& body) {
  BytecodeWriter w;
  // The single mat4 member serves to give the struct its 64 bytes, 16 floats of 4 bytes. The
  // fields of the ray are written over it as raw bytes.
  const int16_t ray = w.addStruct({{kTypeMat4, "m"}});
  const int16_t result = w.addStruct({{kTypeVec4, "c"}});
  std::vector<uint8_t> rayBytes(64, 0);
  auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(rayBytes.data() + at, p, n); };
  const int32_t kind = 13, flags = 5;
  const float mult[3] = {0.5f, 0.25f, 0.125f}, ior = 1.3f, dir[3] = {0, 0, 1}, normal[3] = {0, 1, 0};
  // Offsets not written here, 0 to 7 and 28 to 35, stay zero. The last field ends at 52 + 12 = 64,
  // exactly the size of the buffer, so a longer one would overrun it.
  put(8, &kind, 4), put(12, &flags, 4), put(16, mult, 12), put(36, &ior, 4), put(40, dir, 12), put(52, normal, 12);
  // Globals are numbered in the order they are added. Colour has to come first and the ray second,
  // because the cases load the ray as global 1 and store colour to global 0.
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.addGlobal({ray, "ray", 0, 0, rayBytes});
  w.beginFunction({}, {{result, "lit"}});
  body(w);
  // A run that reaches the halt ends with 18. The tests use that to tell a served opcode from one
  // that stopped the run earlier with 17.
  w.op(kOpHalt);
  w.endFunction();
  return w.build();
}

// A shader with only the colour global whose entry pushes `operands` cells
// (the int 100, the float 0.5, the float 2.0, in that order), runs `body` and halts.
std::shared_ptr<BuiltShader> colourlessShader(int operands, const std::function<void(BytecodeWriter&)>& body) {
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  w.beginFunction({});
  // The conditions add up: 2 pushes 100 and 0.5, and 3 pushes 2.0 on top of those.
  if (operands >= 1) w.pushInt(100);
  if (operands >= 2) w.pushFloat(0.5f);
  if (operands >= 3) w.pushFloat(2.0f);
  body(w);
  w.op(kOpHalt);
  w.endFunction();
  return w.build();
}

// Copies the bytes instead of casting the pointer, since a cell's storage need not be aligned or
// typed as a float.
float f32(const void* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// Runs one shader per id and compares the slot reached, the arguments recorded there and the
// number of cells left. An id without an implementation has to stop with 17 before the host is
// called.
TEST_F(HostOpcodes, BuiltinFunctions) {
  struct Case {
    const char* label;
    uint16_t id;
    std::function<void(BytecodeWriter&)> operands;
    int slot;    // -1: no slot called
    int height;  // operand cells after the call
    std::function<void(const HostCall&)> check;
  };
  // Operands are pushed in argument order, so the last one pushed is on top. `height` counts what
  // is left after the call: 1 where a result replaces the operands, 0 where the call consumes them
  // and leaves nothing.
  const std::vector<Case> cases = {
      {"275 trace", 275, [](BytecodeWriter& w) { w.pushInt(11); pushVec3(w, 0.1f, 0.2f, 0.3f); }, 55, 1,
       [](const HostCall& c) {
         EXPECT_EQ(c.trace.rayKind, 11);
         // 275 has no operand for the flags or the IOR, so 22 and 1.44 are supplied by the
         // library. 278 keeps the 22 and takes its IOR from the pushed 1.5.
         EXPECT_EQ(c.trace.flags, 22u);
         EXPECT_EQ(c.trace.ior, 1.44f);
         EXPECT_EQ(c.vectors[0][1], 0.2f);
         // Vectors 1 and 2 are not operands of 275 and go out as zeros and ones. For 317 the same
         // two places carry the struct's direction and multiplier.
         for (int k = 0; k < 3; ++k) {
           EXPECT_EQ(c.vectors[1][k], 0.0f);
           EXPECT_EQ(c.vectors[2][k], 1.0f);
         }
       }},
      {"278 trace with IOR", 278,
       [](BytecodeWriter& w) { w.pushInt(12); pushVec3(w, 0, 0, 1); w.pushFloat(1.5f); }, 55, 1,
       [](const HostCall& c) {
         EXPECT_EQ(c.trace.rayKind, 12);
         EXPECT_EQ(c.trace.flags, 22u);
         EXPECT_EQ(c.trace.ior, 1.5f);
         EXPECT_EQ(c.vectors[0][2], 1.0f);
       }},
      {"276 indirect light", 276, [](BytecodeWriter& w) { pushVec3(w, 1, 2, 3); w.pushFloat(0.5f); }, 57, 1,
       [](const HostCall& c) {
         EXPECT_EQ(c.indirect.weight, 0.5f);
         EXPECT_EQ(c.vectors[0][2], 3.0f);
         EXPECT_NE(c.indirect.normal, c.indirect.out);  // a copy, not the cell
       }},
      {"277 lookup", 277, [](BytecodeWriter& w) { w.pushInt(5).pushInt(7); }, 50, 1,
       [](const HostCall& c) {
         // Both ints are passed on: 7 becomes the multiplier and 5 the third coordinate, as a
         // float. The sampler is 0 because the shader gives none.
         EXPECT_EQ(c.texture.kind, 3u);
         EXPECT_EQ(c.texture.multiplier, 7u);
         EXPECT_EQ(c.texture.sampler, 0u);
         EXPECT_EQ(c.texture.hasBias, 0u);
         EXPECT_EQ(c.vectors[0][2], 5.0f);
       }},
      {"300 closure", 300, [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1); }, 78, 0,
       [](const HostCall& c) { EXPECT_NE(c.dest, nullptr); }},
      {"297 closure", 297, [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1); }, 75, 0, nullptr},
      {"304 closure", 304, [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1); }, 81, 0, nullptr},
      {"311 size", 311, [](BytecodeWriter& w) { w.pushInt(99); }, 52, 1,
       [](const HostCall& c) {
         EXPECT_EQ(c.size.dimensions, 1u);
         // The pushed int has 32 bits, so just the low 32 bits of the field are compared.
         EXPECT_EQ(c.size.sampler & 0xFFFFFFFFu, 99u);
       }},
      {"312 size", 312, [](BytecodeWriter& w) { w.pushInt(99); }, 52, 1,
       [](const HostCall& c) { EXPECT_EQ(c.size.dimensions, 2u); }},
      {"314 occlusion", 314, [](BytecodeWriter& w) { w.pushInt(1); }, 82, 1, nullptr},
      {"317 ray struct", 317, [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1); }, 55, 1,
       [](const HostCall& c) {
         // These values come from the bytes that builtinShader() wrote into global 1. They are
         // copied bit for bit, so even 1.3f can be compared exactly.
         EXPECT_EQ(c.trace.rayKind, 13);
         EXPECT_EQ(c.trace.flags, 5u);
         EXPECT_EQ(c.trace.ior, 1.3f);
         EXPECT_EQ(c.vectors[0][1], 1.0f);   // normal at 52
         EXPECT_EQ(c.vectors[1][2], 1.0f);   // direction at 40
         EXPECT_EQ(c.vectors[2][1], 0.25f);  // multiplier at 16
       }},
      {"267 light", 267,
       [](BytecodeWriter& w) {
         // The light index comes first, then two vectors, and the struct that receives the result
         // goes on top. The result travels through that struct's buffer, so the call leaves no
         // cell.
         w.pushInt(2);
         pushVec3(w, 4, 5, 6);
         pushVec3(w, 0, 0, 1);
         w.opU16(kOpLoadLocal, 0);
       },
       56, 0,
       [](const HostCall& c) {
         EXPECT_EQ(c.light.lightIndex, 2);
         EXPECT_EQ(c.vectors[0][1], 5.0f);
         EXPECT_EQ(c.vectors[1][2], 1.0f);
         EXPECT_NE(c.light.result, nullptr);
       }},
      {"303 not implemented", 303, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"268 not implemented", 268, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"274 not implemented", 274, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"279 not implemented", 279, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"296 not implemented", 296, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"305 not implemented", 305, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"310 not implemented", 310, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"313 not implemented", 313, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"315 not implemented", 315, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"316 not implemented", 316, [](BytecodeWriter& w) { w.pushInt(0); }, -1, 1, nullptr},
      {"266 below the range", 266, [](BytecodeWriter&) {}, -1, 0, nullptr},
      {"318 above the range", 318, [](BytecodeWriter&) {}, -1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = builtinShader([&](BytecodeWriter& w) {
      c.operands(w);
      w.opU16(kOpCallBuiltin, c.id);
    });
    host.answerOcclusion(0.75f);
    const int result = run(s);
    // Such a call must stop the run without reaching the host. The `height` of these rows is not
    // compared.
    if (c.slot < 0) {
      EXPECT_EQ(result, 17);
      EXPECT_TRUE(host.calls.empty());
      continue;
    }
    EXPECT_EQ(result, 18);
    EXPECT_EQ(stackHeight() - 1, c.height);  // local 0 sits below the operands
    // ASSERT, because calls[0] is read next and would not exist if the record were empty.
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].slot, c.slot);
    if (c.check) c.check(host.calls[0]);
  }
}

// Checks the way back: what a slot writes has to arrive in the shader's own cells and then in the
// delivered colour.
TEST_F(HostOpcodes, BuiltinResultsReachTheShader) {
  // 267 fills the local's buffer (shared by the stack); the shader reads it back.
  host.answer(56, floatBytes({1, 2, 3, 4}));
  auto light = builtinShader([](BytecodeWriter& w) {
    w.pushInt(0);
    pushVec3(w, 0, 0, 0);
    pushVec3(w, 0, 0, 1);
    w.opU16(kOpLoadLocal, 0).opU16(kOpCallBuiltin, 267);
    // The call consumed the first load, so the local is loaded again. It shows the host's values
    // because the earlier cell and the local share one buffer.
    w.opU16(kOpLoadLocal, 0).member(1, 0).opU16(kOpStoreGlobal, 0);
  });
  ASSERT_EQ(run(light), 18);
  // The last component is compared, so a result cut short before 16 bytes would be noticed.
  EXPECT_EQ(host.colour[3], 4.0f);

  // 314: the slot's float, and 0.0 with slot 82 null.
  auto occlusion = builtinShader([](BytecodeWriter& w) {
    w.pushInt(7).opU16(kOpCallBuiltin, 314).construct(54, {1}).opU16(kOpStoreGlobal, 0);
  });
  host.answerOcclusion(0.75f);
  ASSERT_EQ(run(occlusion), 18);
  EXPECT_EQ(host.colour[0], 0.75f);
  // A copy, so that clearing slot 82 leaves the host's own table as it was.
  CallbackTable withoutOcclusion = host.table();
  withoutOcclusion.slots[82] = nullptr;
  // The 0.75 answer is still set, so a 0.0 here shows that the result did not come from the host.
  ASSERT_EQ(run(occlusion, &withoutOcclusion), 18);
  EXPECT_EQ(host.colour[0], 0.0f);

  // 317: the cell holds the traced colour and no buffer.
  host.answer(55, floatBytes({0.5f, 0.25f, 1, 1}));
  auto ray = builtinShader([](BytecodeWriter& w) {
    w.opU16(kOpLoadGlobal, 1).opU16(kOpCallBuiltin, 317).opU16(kOpStoreGlobal, 0);
  });
  ASSERT_EQ(run(ray), 18);
  EXPECT_EQ(host.colour[1], 0.25f);
  // The result takes the cell that held a counted reference to the ray's buffer. The heap has to
  // be consistent after that reference is dropped.
  EXPECT_EQ(heapCheck(machine->heap), 1);
}

// Without a table the operands are still popped down to one cell, as with a host. Nothing writes a
// result, so the first operand's value stays in that cell.
TEST_F(HostOpcodes, MachineWithoutTableSkipsEverySlot) {
  auto trace = builtinShader([](BytecodeWriter& w) { w.pushInt(11); pushVec3(w, 0, 1, 0); w.opU16(kOpCallBuiltin, 275); });
  ASSERT_EQ(run(trace, nullptr, true), 18);
  EXPECT_EQ(stackHeight() - 1, 1);
  EXPECT_EQ(cellInt(machine->cells + 2 + 1), 11);  // globals 0, 1, local 0, then a0
}

// These shaders are built and checked but not run. Each breaks one rule, such as too few cells for
// 275, or the right four cells for 267 with an int where the result struct belongs.
TEST_F(HostOpcodes, StructureCheckRefusesWrongOperands) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> code;
  };
  const std::vector<Case> cases = {
      {"275 on one cell", [](BytecodeWriter& w) { w.pushInt(1).opU16(kOpCallBuiltin, 275); }},
      {"267 with a basic result", [](BytecodeWriter& w) { w.pushInt(1).pushInt(1).pushInt(1).pushInt(1).opU16(kOpCallBuiltin, 267); }},
      {"300 on a basic value", [](BytecodeWriter& w) { w.pushInt(1).opU16(kOpCallBuiltin, 300); }},
      {"317 on a basic value", [](BytecodeWriter& w) { w.pushInt(1).opU16(kOpCallBuiltin, 317); }},
      {"314 on an uncounted copy", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).op(33).opU16(kOpCallBuiltin, 314); }},
      {"311 on a struct", [](BytecodeWriter& w) { w.opU16(kOpLoadGlobal, 1).opU16(kOpCallBuiltin, 311); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = builtinShader(c.code);
    StructureCheckResult r;
    EXPECT_FALSE(vmShaderStructureCheck(s->shader(), s->extent(), &r));
  }
}

// A shader binding an array of 5 floats (global 1) to every binding of a bound id.
std::shared_ptr<BuiltShader> variableShader(uint16_t id, bool bind = true, int reads = 1) {
  BytecodeWriter w;
  w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
  const int bound = w.addGlobal({kTypeFloat, "bound", 5});
  // With `bind` false the array exists but no binding leads to it, which is the case that stops
  // with 8. Bindings whose id is 0 are skipped.
  if (bind)
    for (int b = 0; b < kBindingCount; ++b)
      if (kBindingBuiltinIds[b]) w.bindGlobal(b, bound);
  w.beginFunction({});
  // Pushes 3 on the IndexStack. It is the index that the host is expected to see for indexed
  // variables.
  w.opU8(48, 3);
  for (int i = 0; i < reads; ++i) w.opU16(3, id);
  w.op(kOpHalt);
  w.endFunction();
  return w.build();
}

TEST_F(HostOpcodes, BuiltinVariables) {
  struct Case {
    uint16_t id;
    int slot;  // -1: a startup value; -8: stops with 8
    int count;
    int index;
  };
  // Count 5 is the length of the bound array and index 3 the entry pushed by the shader; -1 means
  // no index reaches the slot. So 440 has to call slot 34 with 5 and 3. Variable ids are separate
  // from function ids: 279 calls slot 62 here, yet stops with 17 as a function.
  const std::vector<Case> cases = {
      {258, -1, 0, 0},  {281, -1, 0, 0},  {282, -1, 0, 0},  {285, -1, 0, 0},  {259, 58, 1, -1}, {262, 61, 1, -1},
      {263, 63, 1, -1}, {266, 66, 1, -1}, {279, 62, 1, -1}, {280, 67, 1, -1}, {283, 68, 1, -1}, {284, 69, 1, -1},
      {306, 70, 1, -1}, {307, 71, 1, -1}, {308, 72, 1, -1}, {309, 73, 5, 3},  {310, 74, 5, 3},  {382, 4, 1, 3},
      {395, 17, 1, 3},  {397, 18, 1, 3},  {399, 19, 1, 3},  {401, 20, 1, 3},  {402, 21, 1, 3},  {405, 22, 1, 3},
      {407, 23, 1, 3},  {408, 24, 1, 3},  {411, 25, 1, 3},  {412, 43, 1, -1}, {413, 44, 1, -1}, {415, 46, 1, 3},
      {416, 3, 1, 3},   {417, 2, 1, -1},  {432, 26, 5, 3},  {435, 29, 5, 3},  {436, 30, 5, 3},  {439, 33, 5, 3},
      {440, 34, 5, 3},  {448, 42, 5, 3},  {450, 45, 5, 3},  {257, -8, 0, 0},  {396, -8, 0, 0},  {398, -8, 0, 0},
      {449, -8, 0, 0},  {451, -8, 0, 0},  {300, -8, 0, 0},
  };
  // Each value is ten times its id, 2580 for 258, so a read that picks the wrong startup field
  // shows up in the comparison below.
  startup.value258 = 2580, startup.value281 = 2810, startup.value282 = 2820, startup.value285 = 2850;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const int result = run(variableShader(c.id));
    if (c.slot == -8) {
      EXPECT_EQ(result, 8);
      EXPECT_TRUE(host.calls.empty());
      continue;
    }
    EXPECT_EQ(result, 18);
    EXPECT_EQ(stackHeight(), 1);
    if (c.slot == -1) {
      EXPECT_TRUE(host.calls.empty());
      // The shader has two globals and no locals, so the value read lies in cell 2.
      EXPECT_EQ(cellInt(machine->cells + 2), c.id * 10);
      continue;
    }
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].slot, c.slot);
    EXPECT_EQ(host.calls[0].count, c.count);
    EXPECT_EQ(host.calls[0].index, c.index);
  }
}

TEST_F(HostOpcodes, BoundVariables) {
  // Without the global (binding -1) the first read stops with 8.
  EXPECT_EQ(run(variableShader(397, false)), 8);
  EXPECT_TRUE(host.calls.empty());

  // Two reads of 440 share the global's buffer, one reference each; the host writes into it.
  static ShaderMachine* seen;
  // The callback has to be a plain function pointer, and a lambda that captures cannot become one.
  // It reaches the machine and this list through statics instead.
  static std::vector<int> counts;
  // Statics outlive the test, so a second pass in the same process would otherwise start with old
  // counts.
  counts.clear();
  CallbackTable table = host.table();
  table.slots[34] = reinterpret_cast<CallbackFn>(+[](void* dest, int32_t, int32_t, void*) {
    counts.push_back(bufferRefCount(seen->cells + 1));
    std::memcpy(dest, "\0\0\200?", 4);  // 1.0f
  });
  auto s = variableShader(440, true, 2);
  StructureCheckResult check;
  ASSERT_TRUE(vmShaderStructureCheck(s->shader(), s->extent(), &check)) << check.reason;
  kept.push_back(s);
  // The steps of run() are spelled out because the callback reads `seen` during execution, so it
  // has to be set before vm.execute. The time limit is still the one set by the run above.
  seen = makeMachine(&table);
  startup.userData = &host;
  ASSERT_EQ(vm.execute(seen, s->shader(), &startup), 18);
  // The first call sees 2 references, the global and the first result cell. The second read adds
  // its own cell, which makes 3.
  EXPECT_EQ(counts, (std::vector<int>{2, 3}));
}

// The operands are the sampler handle 100, the coordinate 0.5 and, where three are pushed, the
// bias 2.0. A lookup that is made leaves one cell. Mode 0x00 makes none and leaves both of its
// cells.
TEST_F(HostOpcodes, TextureLookups) {
  struct Case {
    const char* label;
    uint8_t op, mode;
    int operands;  // pushed before the opcode
    int slot;      // -1: no call
    uint32_t kind, multiplier, hasBias;
    int height;
  };
  const std::vector<Case> cases = {
      {"193 mode 0x44", 193, 0x44, 2, 50, 1, 16, 0, 1},
      {"194 mode 0x60", 194, 0x60, 3, 51, 0, 0, 1, 1},
      {"193 mode 0x00", 193, 0x00, 2, -1, 0, 0, 0, 2},
      {"195 mode 0x5C", 195, 0x5C, 2, 53, 3, 16, 0, 1},
      {"195 mode 0x70", 195, 0x70, 3, 53, 3, 16, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = colourlessShader(c.operands, [&](BytecodeWriter& w) { w.opU8(c.op, c.mode); });
    ASSERT_EQ(run(s), 18);
    EXPECT_EQ(stackHeight(), c.height);
    if (c.slot < 0) {
      EXPECT_TRUE(host.calls.empty());
      continue;
    }
    ASSERT_EQ(host.calls.size(), 1u);
    const HostCall& call = host.calls[0];
    EXPECT_EQ(call.slot, c.slot);
    EXPECT_EQ(call.texture.kind, c.kind);
    EXPECT_EQ(call.texture.multiplier, c.multiplier);
    EXPECT_EQ(call.texture.hasBias, c.hasBias);
    EXPECT_EQ(call.texture.sampler & 0xFFFFFFFFu, 100u);  // the first operand's bits
    EXPECT_EQ(call.vectors[0][0], 0.5f);                  // coordinates
    // Compared as raw bits, and just for rows that push a third operand.
    if (c.hasBias) EXPECT_EQ(call.texture.bias, 0x40000000u);  // 2.0f
  }
  // A null slot still pops; the sampler cell keeps the handle.
  CallbackTable none{};
  auto s = colourlessShader(2, [](BytecodeWriter& w) { w.opU8(193, 0x44); });
  ASSERT_EQ(run(s, &none), 18);
  EXPECT_EQ(stackHeight(), 1);
  // Cell 0 is the colour global, so cell 1 is the first operand, where a result would have been
  // written.
  EXPECT_EQ(cellInt(machine->cells + 1), 100);
}

TEST_F(HostOpcodes, DerivativesAndReservedOpcodes) {
  for (uint8_t op : {186, 187, 188}) {
    SCOPED_TRACE(int(op));
    // The slots follow the opcodes in order: 186 uses 47, 187 uses 48 and 188 uses 49.
    host.answer(47 + (op - 186), floatBytes({9}));
    auto s = colourlessShader(1, [op](BytecodeWriter& w) { w.opU8(op, 0); });
    ASSERT_EQ(run(s), 18);
    EXPECT_EQ(stackHeight(), 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].slot, 47 + (op - 186));
    EXPECT_EQ(host.calls[0].count, 1);
    EXPECT_EQ(host.calls[0].index, -1);
    EXPECT_EQ(f32(machine->cells[1].value), 9.0f);
  }
  // 197 to 199 consume their byte before stopping, 196, 200 and 201 none.
  for (uint8_t op : {196, 197, 198, 199, 200, 201}) {
    SCOPED_TRACE(int(op));
    BytecodeWriter w;
    w.beginFunction({});
    // The opcode table decides whether an operand byte is written, so the code has the layout that
    // the structure check expects.
    if (opcodeInfo(op).layout == OperandLayout::U8) w.opU8(op, 0); else w.op(op);
    w.op(kOpReturn);
    w.endFunction();
    EXPECT_EQ(run(w.build()), 17);
    // pc starts at 0 and counts the bytes consumed: 196 stops at 1, while 198 has also read its
    // operand and stops at 2.
    EXPECT_EQ(machine->frames[0].pc, op >= 197 && op <= 199 ? 2u : 1u);
  }
}

}  // namespace
}  // namespace shadervm_test
