// The value opcodes through the built library, one table per family: each
// case pushes its operand cells, runs the instructions and compares the bits
// of the cell left behind (ValueOpcodeFixture.h).
#include "glsl/shadervm/tests/ValueOpcodeFixture.h"

#include <climits>

namespace shadervm_test {
namespace {

using Conventions = ValueOpcodeTest;
using Arithmetic = ValueOpcodeTest;
using Comparisons = ValueOpcodeTest;
using Products = ValueOpcodeTest;
using Access = ValueOpcodeTest;
using MathBuiltins = ValueOpcodeTest;

// The closure captures by value because it is stored in an OpCase and runs only later, when
// caseShader writes the bytecode. The second byte is the component count n that most tables vary.
auto opN(uint8_t op, uint8_t n) {
  return [=](BytecodeWriter& w) { w.opU8(op, n); };
}
auto op0(uint8_t op) {
  return [=](BytecodeWriter& w) { w.op(op); };
}

// Results are written over the lowest operand cell, and only its first n components change. Adding
// {1, 1, 1, 1} to {1, 2, 3, 9} with n = 3 therefore leaves {2, 3, 4, 9}. With n = 0 the upper
// operands are still popped, which keeps the stack depth independent of the count.
TEST_F(Conventions, CountsShapesAndWrapping) {
  runCases({
      {"count 0 changes nothing but pops T", {fl({1, 2}), fl({5, 6})}, opN(76, 0), fl({1, 2})},
      {"count 0 of a three-operand opcode pops T and B", {fl({1, 2}), fl({3, 4}), fl({5, 6})}, opN(153, 0),
       fl({1, 2})},
      {"3-component add keeps component 3 of B", {fl({1, 2, 3, 9}), fl({1, 1, 1, 1})}, opN(76, 3), fl({2, 3, 4, 9})},
      {"int add wraps", {in({INT_MAX}), in({1})}, opN(75, 1), in({INT_MIN})},
  });
}

TEST_F(Arithmetic, ConversionsOperatorsAndDivision) {
  // These are neighbouring floats. 5 * (1/3) rounds to the upper one and 5 / 3 to the lower one,
  // so comparing bits tells whether an opcode multiplies by a rounded reciprocal or really
  // divides.
  const float fiveThirdsByReciprocal = 1.66666674613952637f;
  const float fiveThirds = 1.66666662693023682f;
  // Several operands are chosen so that a near miss shows. 72 on 2 and 1 gives 1 where a bitwise
  // and would give 0, and 74 gives 0 where a bitwise xor would give 3. In 78 the result overwrites
  // the scalar's cell: if the scalar 2 were read again after component 0 became 3, component 1
  // would be 5, not 4. In 120 a sign flip would turn 0.0 into -0.0, while 0 - x gives +0.0.
  // 16777217 is 2^24 + 1, which a float cannot hold, so 69 rounds it to 16777216.
  runCases({
      {"85 multiplies by the reciprocal", {fl({5, 0}), fl({3})}, opN(85, 2), fl({fiveThirdsByReciprocal, 0})},
      {"84 divides", {fl({5}), fl({3})}, opN(84, 1), fl({fiveThirds})},
      {"67 NaN and -0.0", {fl({kNaN, -0.0f, 2})}, opN(67, 3), in({1, 0, 1})},
      {"66 and 71 to bool", {in({5, 0, -1})}, opN(71, 3), in({1, 0, 1})},
      {"68 bool to float", {in({3, 0})}, opN(68, 2), fl({1, 0})},
      {"69 int to float rounds", {in({-3, 16777217})}, opN(69, 2), fl({-3, 16777216})},
      {"70 truncates, out of range gives INT_MIN", {fl({-1.9f, 1e10f, kNaN, -2147483648.0f, -1e10f})}, opN(70, 5),
       in({-1, INT_MIN, INT_MIN, INT_MIN, INT_MIN})},
      {"72 and", {in({2}), in({1})}, op0(72), in({1})},
      {"73 or of two zeros", {in({0}), in({0})}, op0(73), in({0})},
      {"74 xor of two trues", {in({2}), in({1})}, op0(74), in({0})},
      {"77 vector + scalar", {fl({1, 2}), fl({10})}, opN(77, 2), fl({11, 12})},
      {"78 scalar + vector reads the scalar first", {fl({2, 9, 9}), fl({1, 2, 3})}, opN(78, 3), fl({3, 4, 5})},
      {"81 vector - scalar", {fl({1, 2}), fl({10})}, opN(81, 2), fl({-9, -8})},
      {"82 scalar - vector, -0.0 - +0.0 gives +0.0", {fl({-0.0f, 9}), fl({0.0f, 3})}, opN(82, 2), fl({0.0f, -3})},
      {"86 scalar / vector", {fl({6, 9}), fl({2, 3})}, opN(86, 2), fl({3, 2})},
      {"80 float subtract", {fl({1, 2}), fl({1, 4})}, opN(80, 2), fl({0, -2})},
      {"88 and 168 multiply", {fl({2, 3, 4, 5}), fl({4, 5, 6, 7})}, opN(168, 4), fl({8, 15, 24, 35})},
      {"87 int multiply keeps the low 32 bits", {in({65536, -3}), in({65536, 7})}, opN(87, 2), in({0, -21})},
      {"79 int subtract wraps", {in({INT_MIN}), in({1})}, opN(79, 1), in({INT_MAX})},
      {"83 truncates toward zero", {in({7, -7}), in({-2, 2})}, opN(83, 2), in({-3, -3})},
      {"83 by zero gives 0", {in({5, 0}), in({0, 0})}, opN(83, 2), in({0, 0})},
      {"83 INT_MIN / -1 gives INT_MIN", {in({INT_MIN}), in({-1})}, opN(83, 1), in({INT_MIN})},
      {"84 by zero gives IEEE values", {fl({1, -1}), fl({0, 0})}, opN(84, 2), fl({kInf, -kInf})},
      {"118 logical not", {in({0, 7})}, op0(118), in({1, 7})},
      {"119 int negation, INT_MIN stays", {in({INT_MIN, 5})}, opN(119, 2), in({INT_MIN, -5})},
      {"120 float negation as 0 - x", {fl({0.0f, 1, -0.0f})}, opN(120, 3), fl({0.0f, -1, 0.0f})},
      {"121 int increment wraps", {in({INT_MAX, 1})}, opN(121, 2), in({INT_MIN, 2})},
      {"122 float increment", {fl({1.5f})}, opN(122, 1), fl({2.5f})},
      {"123 int decrement", {in({0})}, opN(123, 1), in({-1})},
      {"124 float decrement", {fl({0.5f})}, opN(124, 1), fl({-0.5f})},
      {"202 or", {in({0x0F, 0x100}), in({0xF0, 1})}, opN(202, 2), in({0xFF, 0x101})},
      {"203 xor", {in({0xFF})}, [](BytecodeWriter& w) { w.pushInt(0x0F).opU8(203, 1); }, in({0xF0})},
      {"204 and", {in({0xFF, 3}), in({0x0F, 6})}, opN(204, 2), in({0x0F, 2})},
      {"205 complement", {in({0, -1})}, opN(205, 2), in({-1, 0})},
  });
}

// Opcodes that reduce to one truth value write an integer 0 or 1 into component 0 and leave the
// others: {7, 2} against {3, 4} with n = 0 gives {1, 2}. With no components to compare, equality
// and "all" hold, while inequality and "any" do not. The componentwise forms write n truth values
// instead. Float cases follow IEEE rules, so NaN is unequal even to itself and the two zeros are
// equal.
TEST_F(Comparisons, EqualityOrderingAndRelations) {
  runCases({
      {"92 with n = 0 gives 1, B[1] kept", {in({7, 2}), in({3, 4})}, opN(92, 0), in({1, 2})},
      {"94 with n = 0 gives 1", {fl({7}), fl({3})}, opN(94, 0), in({1})},
      {"96 with n = 0 gives 0", {in({7}), in({3})}, opN(96, 0), in({0})},
      {"98 with n = 0 gives 0", {fl({7}), fl({3})}, opN(98, 0), in({0})},
      {"183 with n = 0 gives 0", {in({1})}, opN(183, 0), in({0})},
      {"184 with n = 0 gives 1", {in({0})}, opN(184, 0), in({1})},
      {"93 equal ints", {in({1, 2, 3}), in({1, 2, 3})}, opN(93, 3), in({1})},
      {"97 differing ints", {in({1, 2, 3}), in({1, 2, 4})}, opN(97, 3), in({1})},
      {"94 NaN pair is unequal", {fl({1, kNaN}), fl({1, kNaN})}, opN(94, 2), in({0})},
      {"98 NaN pair is unequal", {fl({1, kNaN}), fl({1, kNaN})}, opN(98, 2), in({1})},
      {"94 -0.0 equals +0.0", {fl({-0.0f}), fl({0.0f})}, opN(94, 1), in({1})},
      {"98 -0.0 equals +0.0", {fl({-0.0f}), fl({0.0f})}, opN(98, 1), in({0})},
      {"100 compares signed", {in({-1}), in({1})}, op0(100), in({1})},
      {"101 NaN < 1", {fl({kNaN}), fl({1})}, op0(101), in({0})},
      {"107 NaN >= 1", {fl({kNaN}), fl({1})}, op0(107), in({0})},
      {"102 int >", {in({2}), in({-3})}, op0(102), in({1})},
      {"103 float >", {fl({1}), fl({2})}, op0(103), in({0})},
      {"104 int <= equal", {in({4}), in({4})}, op0(104), in({1})},
      {"105 float <= of -0 and +0", {fl({0.0f}), fl({-0.0f})}, op0(105), in({1})},
      {"106 int >=", {in({3}), in({4})}, op0(106), in({0})},
      {"169 lessThan signed", {in({-1, 5, 2}), in({0, 5, 1})}, opN(169, 3), in({1, 0, 0})},
      {"170 lessThan with NaN", {fl({1, kNaN, 3}), fl({2, 1, 3})}, opN(170, 3), in({1, 0, 0})},
      {"171 lessThanEqual", {in({1, 2}), in({1, 1})}, opN(171, 2), in({1, 0})},
      {"172 lessThanEqual with NaN", {fl({1, kNaN}), fl({1, kNaN})}, opN(172, 2), in({1, 0})},
      {"173 greaterThan", {in({2, 1}), in({1, 1})}, opN(173, 2), in({1, 0})},
      {"174 greaterThan", {fl({2, 1}), fl({1, 1})}, opN(174, 2), in({1, 0})},
      {"175 greaterThanEqual", {in({1, 0}), in({1, 1})}, opN(175, 2), in({1, 0})},
      {"176 greaterThanEqual", {fl({1, 0}), fl({1, 1})}, opN(176, 2), in({1, 0})},
      {"177 and 178 equal", {in({1, 2}), in({1, 3})}, opN(178, 2), in({1, 0})},
      {"179 equal with NaN and signed zeros", {fl({kNaN, -0.0f}), fl({kNaN, 0.0f})}, opN(179, 2), in({0, 1})},
      {"180 and 181 notEqual", {in({1, 2}), in({1, 3})}, opN(181, 2), in({0, 1})},
      {"182 notEqual with NaN", {fl({kNaN, 1}), fl({kNaN, 1})}, opN(182, 2), in({1, 0})},
      {"183 any", {in({0, 0, 7})}, opN(183, 3), in({1})},
      {"184 all", {in({1, 0})}, opN(184, 2), in({0})},
      {"185 not", {in({0, 5, 0})}, opN(185, 2), in({1, 0, 0})},
  });
}

// A native that records how much of the machine's heap is free while the code runs.
struct HeapProbe {
  // Not owned. It has to be the machine that runs the shader, since the probe reads that machine's
  // heap in the middle of the run.
  ShaderMachine* machine = nullptr;
  // One entry for each probe call, in execution order, so a test can match entries to points in
  // its bytecode.
  std::vector<uint32_t> freeSizes;
};
// Finds its HeapProbe through the host word that runProbed fills before the run. The recorded
// number is the size of the rover's block, not a sum over free blocks. It equals kMachineArenaSize
// when the arena is one whole free block again, which is how the tests detect that every buffer
// was released.
void probeHeap(NativeCallArgs* a) {
  auto* p = reinterpret_cast<HeapProbe*>(a->hostWord48);
  p->freeSizes.push_back(heapRoverSize(p->machine->heap));
}

// Fixture for opcodes on struct and array cells, whose values live in heap buffers. A test writes
// a body that builds such values and calls the probe where it wants the heap measured. It then
// passes the shader to runProbed, and reads the value through result() and the heap sizes from
// probe.
class BufferOpcodes : public ValueOpcodeTest {
protected:
  // Struct 0 {float a; float b}, struct 1 {struct 0 inner; float c}; `body`
  // may call the probe as function 1 (one float parameter) and leaves one basic cell.
  std::shared_ptr<BuiltShader> shader(const std::function<void(BytecodeWriter&)>& body) {
    BytecodeWriter w;
    w.addStruct({{kTypeFloat, "a"}, {kTypeFloat, "b"}});
    // Type code 0 refers to the struct added just before, so these two calls cannot be swapped.
    w.addStruct({{0, "inner"}, {kTypeFloat, "c"}});
    // The colour output takes global index 0, so the next global gets index 1, which is
    // kResultGlobal.
    w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
    w.addGlobal({kTypeMat4, "result"});
    w.beginFunction({}, {});
    body(w);
    w.opU16(kOpStoreGlobal, kResultGlobal).op(kOpReturn);
    w.endFunction();
    // Added after the shader's own function so that it becomes function 1, the index callProbe
    // uses.
    w.addNative(0, {{kTypeFloat, "value"}});
    return w.build();
  }
  // `checked` is the verdict expected from the structure check, not a switch that turns it off.
  // The shader runs in either case, so a test can also see how the machine handles code that the
  // check rejects.
  int runProbed(const std::shared_ptr<BuiltShader>& s, bool checked = true) {
    StructureCheckResult check;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(vmShaderStructureCheck(s->shader(), s->extent(), &check), checked) << check.reason;
    // A fresh probe for each run keeps sizes recorded by an earlier case out of this one. This and
    // the two assignments below must come before run(), during which the native reads them.
    probe = HeapProbe{machine, {}};
    natives[0] = &prober;
    startup.hostWord48 = reinterpret_cast<uint64_t>(&probe);
    return run(s);
  }
  // Copies raw bits, so the same helper serves integer and float results. The result global is a
  // mat4, so count may be at most 16.
  Bits result(size_t count) const {
    Bits got(count);
    std::memcpy(got.data(), machine->cells[kResultGlobal].value, 4 * count);
    return got;
  }
  static void pair(BytecodeWriter& w, float a, float b) { w.pushFloat(a).pushFloat(b).typeCode(kOpConstructStruct, 0); }
  // The tests rely on the value on top of the stack being there after the call. A probe can thus
  // sit between computing a result and storing it.
  static void callProbe(BytecodeWriter& w) { w.opU16(kOpCall, 1); }

  HeapProbe probe;
  // natives holds only a pointer to this object, so it is a fixture member and outlives the run.
  NativeFunction prober{{}, probeHeap};
};

// Struct equality looks at bytes, unlike the float opcodes 94 and 98. Two NaNs with the same bits
// count as equal here, and -0.0 (0x80000000) differs from +0.0 (0x00000000), so both answers are
// the reverse of the float comparison.
TEST_F(BufferOpcodes, StructEqualityComparesBytesAndReleasesBoth) {
  struct Case {
    const char* label;
    float a0, a1, b0, b1;
    uint8_t op;
    int32_t expected;
  };
  const Case cases[] = {
      {"same NaN bytes are equal", kNaN, 1, kNaN, 1, 95, 1},
      {"-0.0 and +0.0 differ", -0.0f, 1, 0.0f, 1, 95, 0},
      {"99 negates", -0.0f, 1, 0.0f, 1, 99, 1},
      {"99 on equal structs", 2, 3, 2, 3, 99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Capturing c by reference is fine because shader() calls the body before it returns.
    auto s = shader([&](BytecodeWriter& w) {
      pair(w, c.a0, c.a1);
      pair(w, c.b0, c.b1);
      w.op(c.op);
      callProbe(w);  // both structs were only on the stack: freed
    });
    ASSERT_EQ(runProbed(s), 0);
    EXPECT_EQ(result(1), in({c.expected}));
    // Confirms that the probe really ran, exactly once, before its entry is read.
    ASSERT_EQ(probe.freeSizes.size(), 1u);
    EXPECT_EQ(probe.freeSizes[0], kMachineArenaSize);
  }
}

TEST_F(BufferOpcodes, MemberAccessFreesOrKeepsTheStruct) {
  // A float member out of a struct nothing else holds frees the struct.
  auto basic = shader([](BytecodeWriter& w) {
    pair(w, 4, 5);
    // Type 0, member 1: the second float of {4, 5}. The float is copied into the cell, so the
    // struct's buffer has no holder left when the probe runs.
    w.member(0, 1);
    callProbe(w);
  });
  ASSERT_EQ(runProbed(basic), 0);
  EXPECT_EQ(result(1), fl({5}));
  EXPECT_EQ(probe.freeSizes, (std::vector<uint32_t>{kMachineArenaSize}));

  // A struct member keeps the outer buffer alive through its view.
  auto nested = shader([](BytecodeWriter& w) {
    pair(w, 6, 7);
    w.pushFloat(8).typeCode(kOpConstructStruct, 1);
    w.member(1, 0);  // the inner struct: a view into the outer buffer
    // Opcode 21 puts a cell on top for the probe call, and the pop after the call removes it. The
    // view stays below, so the first measurement is taken while the outer buffer is still held.
    w.op(21);
    callProbe(w);
    // Taking the float out of the view drops the last reference to the outer buffer, so the second
    // measurement finds the arena whole.
    w.op(kOpPop).member(0, 1);  // its second float
    callProbe(w);
  });
  ASSERT_EQ(runProbed(nested), 0);
  EXPECT_EQ(result(1), fl({7}));
  ASSERT_EQ(probe.freeSizes.size(), 2u);
  // Only "less than" is required, so the test does not depend on the block size the heap picks for
  // the struct.
  EXPECT_LT(probe.freeSizes[0], kMachineArenaSize);
  EXPECT_EQ(probe.freeSizes[1], kMachineArenaSize);
}

// Bad accesses must stop the run with an error and leave the machine clean, whether or not the
// structure check could have found them beforehand.
TEST_F(BufferOpcodes, MalformedAccessStopsWith12) {
  struct Case {
    const char* label;
    std::function<void(BytecodeWriter&)> body;
    // False for the member index, which is fixed in the bytecode and rejected by the check. The
    // array cases pass it and fail only during the run. The one with type -50 uses index 0, which
    // is in range, so the type alone causes the stop.
    bool passesCheck;
  };
  const Case cases[] = {
      {"member index past the members", [](BytecodeWriter& w) { pair(w, 1, 2), w.member(0, 2); }, false},
      {"array element of a type without a size",
       [](BytecodeWriter& w) {
         w.pushFloat(1).pushFloat(2).constructArray(kTypeFloat, 2).opU8(48, 0).typeCode(kOpArrayElement, -50);
       },
       true},
      {"array element index 3 of 3 floats",
       [](BytecodeWriter& w) {
         // Opcode 48 pushes the element index on the IndexStack. Three elements allow indices 0 to
         // 2, so 3 is the first one out of range.
         w.pushFloat(1).pushFloat(2).pushFloat(3).constructArray(kTypeFloat, 3).opU8(48, 3).typeCode(kOpArrayElement,
                                                                                                       kTypeFloat);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = shader(c.body);
    EXPECT_EQ(runProbed(s, c.passesCheck), kVmIndexOutOfBounds);
    EXPECT_TRUE(machineIsClean());
  }
}

TEST_F(BufferOpcodes, ArrayElementTakesTheElementAndPopsTheIndex) {
  auto s = shader([](BytecodeWriter& w) {
    w.pushFloat(1).pushFloat(2).pushFloat(3).constructArray(kTypeFloat, 3).opU8(48, 2).typeCode(kOpArrayElement,
                                                                                                  kTypeFloat);
  });
  ASSERT_EQ(runProbed(s), 0);
  EXPECT_EQ(result(1), fl({3}));
  // A top of -1 means the IndexStack is empty: the access used up its index, and no later indexed
  // opcode can pick it up by mistake.
  EXPECT_EQ(machine->indexStack.top, -1);
}

// Matrices are stored column by column. In "89 columns" the left matrix has columns (1, 2) and (3,
// 4), so the first result column is 5 * (1, 2) + 6 * (3, 4) = (23, 34). A row-major reading would
// give other numbers. Length, distance and dot write component 0 only, which is why {3, 4} becomes
// {5, 4}.
TEST_F(Products, ColumnMajorProductsAndGeometry) {
  // volatile keeps the compiler from folding the expression, since a folded NaN may carry a
  // different sign bit and the cases compare bits.
  volatile float zero = 0.0f;  // computed at run time, as the machine does: the sign of its NaN
  // Normalizing a zero vector multiplies 0 by 1 / sqrt(0), that is 0 * infinity, which is NaN in
  // each component.
  const float nan = zero * (1.0f / std::sqrt(zero));
  // In the first refract case the dot product is -0.8 and eta is 2, so k = 1 - 4 * (1 - 0.64) =
  // -0.44 and the result is zero. Faceforward negates when the dot product is 0, because only a
  // negative one keeps the vector.
  runCases({
      {"89 times the identity", {fl({1, 2, 3, 4}), fl({1, 0, 0, 1})}, opN(89, 2), fl({1, 2, 3, 4})},
      {"89 columns", {fl({1, 2, 3, 4}), fl({5, 6, 7, 8})}, opN(89, 2), fl({23, 34, 31, 46})},
      {"89 mat3", {fl({1, 2, 3, 4, 5, 6, 7, 8, 9}), fl({1, 0, 0, 0, 0, 1, 0, 1, 0})}, opN(89, 3),
       fl({1, 2, 3, 7, 8, 9, 4, 5, 6})},
      {"90 row vector times matrix", {fl({1, 0}), fl({1, 2, 3, 4})}, opN(90, 2), fl({1, 3})},
      {"91 matrix times vector", {fl({1, 2, 3, 4}), fl({1, 0})}, opN(91, 2), fl({1, 2})},
      {"160 length keeps the other components", {fl({3, 4})}, opN(160, 2), fl({5, 4})},
      {"161 distance", {fl({1, 1, 9}), fl({4, 5, 9})}, opN(161, 2), fl({5, 1})},
      {"162 dot", {fl({1, 2, 3}), fl({4, 5, 6})}, opN(162, 3), fl({32, 2})},
      {"163 cross", {fl({1, 0, 0}), fl({0, 1, 0})}, op0(163), fl({0, 0, 1})},
      {"164 normalize", {fl({3, 0, 4})}, opN(164, 3), fl({0.6f, 0, 0.8f})},
      {"164 normalize of zero", {fl({0, 0, 0})}, opN(164, 3), Bits{bitsOf(nan), bitsOf(nan), bitsOf(nan)}},
      {"165 faceforward at dot 0 negates", {fl({0, 0, 1}), fl({1, 0, 0}), fl({0, 0, 1})}, opN(165, 3),
       fl({0, 0, -1})},
      {"165 faceforward keeps", {fl({0, 0, 1}), fl({0, 0, -1}), fl({0, 0, 1})}, opN(165, 3), fl({0, 0, 1})},
      {"166 reflect", {fl({1, -1}), fl({0, 1})}, opN(166, 2), fl({1, 1})},
      {"167 refract k < 0 gives zero", {fl({0.6f, -0.8f, 0}), fl({0, 1, 0}), fl({2})}, opN(167, 3), fl({0, 0, 0})},
      {"167 refract eta 1 gives I", {fl({0, -1, 0}), fl({0, 1, 0}), fl({1})}, opN(167, 3), fl({0, -1, 0})},
  });
}

// A selector holds two bits for each result component, lowest bits first. 0x1B is 00 01 10 11 in
// binary, so the components come from 3, 2, 1 and 0. The dynamic forms take their index from the
// IndexStack, and an empty stack or an index equal to the count stops the run.
TEST_F(Access, SwizzlesAndDynamicIndices) {
  // Opcode 115 copies a column to the front of the cell and leaves the rest. For a mat3, column 2
  // starts at component 6, so 6, 7, 8 replace the first three components and the others stay.
  runCases({
      {"selector 0x1B reverses", {fl({1, 2, 3, 4})}, [](BytecodeWriter& w) { w.swizzle(108, 4, 0x1B); },
       fl({4, 3, 2, 1})},
      {"selector 0 repeats x", {fl({1, 2, 3, 4})}, [](BytecodeWriter& w) { w.swizzle(110, 3, 0); }, fl({1, 1, 1})},
      {"112 on an empty IndexStack", {fl({1, 2, 3})}, opN(112, 3), {}, kVmIndexOutOfBounds},
      {"113 index past n", {fl({1, 2, 3})}, [](BytecodeWriter& w) { w.opU8(48, 3).opU8(113, 3); }, {},
       kVmIndexOutOfBounds},
      {"114 index 2", {fl({1, 2, 3})}, [](BytecodeWriter& w) { w.opU8(48, 2).opU8(114, 3); }, fl({3, 2, 3})},
      {"115 mat3 column 2", {fl({0, 1, 2, 3, 4, 5, 6, 7, 8})}, [](BytecodeWriter& w) { w.opU8(48, 2).opU8(115, 3); },
       fl({6, 7, 8, 3, 4, 5, 6, 7, 8})},
      {"115 column 0 moves nothing", {fl({0, 1, 2, 3})}, [](BytecodeWriter& w) { w.opU8(48, 0).opU8(115, 2); },
       fl({0, 1, 2, 3})},
      {"115 column past N", {fl({0, 1, 2, 3})}, [](BytecodeWriter& w) { w.opU8(48, 2).opU8(115, 2); }, {},
       kVmIndexOutOfBounds},
  });
}

// Builds its own shader because caseShader declares no locals. The component index k is part of
// the instruction, yet k = n passes the structure check and is stopped only by the machine.
TEST_F(Access, ComponentOfALocal) {
  struct Case {
    const char* label;
    uint8_t n, k;
    Bits expected;
    int32_t error;
  };
  const Case cases[] = {
      {"component 1 of a vec3", 3, 1, fl({8}), kVmOk},
      {"k = n", 3, 3, {}, kVmIndexOutOfBounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BytecodeWriter w;
    w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
    w.addGlobal({kTypeMat4, "result"});
    w.beginFunction({}, {{kTypeVec3, "v"}});
    pushComponents(w, fl({7, 8, 9}));
    // The store empties the stack into local 0. The component read then pushes the single cell
    // that goes to the result global.
    w.opU16(kOpStoreLocal, 0).localComponent(c.n, c.k, 0).opU16(kOpStoreGlobal, kResultGlobal).op(kOpReturn);
    w.endFunction();
    std::shared_ptr<BuiltShader> s = w.build();
    ASSERT_TRUE(vmShaderStructureCheck(s->shader(), s->extent(), nullptr));
    ASSERT_EQ(run(s), c.error);
    // A stopped run does not reach the store into the result global, so there is nothing to
    // compare.
    if (c.error == kVmOk) {
      Bits got(1);
      std::memcpy(got.data(), machine->cells[kResultGlobal].value, 4);
      EXPECT_EQ(got, c.expected);
    }
  }
}

// NaN results depend on operand order. Min and max give the second operand when the comparison is
// unordered, so min(NaN, 1) is 1 and min(1, NaN) is NaN. Clamp fits this as a max followed by a
// min: max(NaN, 0) is 0 and min(0, 1) stays 0. Step gives 0 only if x is below the edge, which NaN
// is not, so it gives 1.
TEST_F(MathBuiltins, CommonFunctionsAndTheirNaNRules) {
  // One float step below the exact answer 13. The expected value keeps the rounding of the
  // two-step computation, so replacing it with a direct log2 could fail this case.
  const float log2Of8192 = 12.9999990463256836f;  // logf(8192) times the rounded 1/ln 2
  // Smoothstep with reversed edges 1 and 0 gives 0 for x = 0.5 and 1 for x = 2, which fits
  // comparing x with the edges before interpolating. The clamped formula alone would give 0.5 and
  // 0. Mod rounds the quotient down, so -1 mod 3 is -1 - 3 * (-1) = 2, and fract(-0.25) is
  // likewise 0.75.
  runCases({
      {"142 sign", {fl({-0.0f, kNaN, -3, 2, 0.0f})}, opN(142, 5), fl({0.0f, 0.0f, -1, 1, 0.0f})},
      {"141 abs", {fl({-0.0f, -2, 3})}, opN(141, 3), fl({0.0f, 2, 3})},
      {"145 fract", {fl({-0.25f, 1.5f})}, opN(145, 2), fl({0.75f, 0.5f})},
      {"147 mod", {fl({-1, 5}), fl({3, 3})}, opN(147, 2), fl({2, 2})},
      {"146 mod by a scalar", {fl({-1, 4}), fl({3})}, opN(146, 2), fl({2, 1})},
      {"149 min(NaN, 1) and min(1, NaN)", {fl({kNaN, 1}), fl({1, kNaN})}, opN(149, 2), fl({1, kNaN})},
      {"151 max(NaN, 1) and max(1, NaN)", {fl({kNaN, 1}), fl({1, kNaN})}, opN(151, 2), fl({1, kNaN})},
      {"148 min with a scalar", {fl({0, 5}), fl({2})}, opN(148, 2), fl({0, 2})},
      {"150 max with a scalar", {fl({0, 5}), fl({2})}, opN(150, 2), fl({2, 5})},
      {"152 clamp(NaN, 0, 1)", {fl({kNaN, 2, -1}), fl({0}), fl({1})}, opN(152, 3), fl({0, 1, 0})},
      {"153 clamp per component", {fl({5, -5}), fl({0, -1}), fl({1, 1})}, opN(153, 2), fl({1, -1})},
      {"154 mix with a scalar", {fl({0, 2}), fl({4, 6}), fl({0.25f})}, opN(154, 2), fl({1, 3})},
      {"155 mix per component", {fl({0, 2}), fl({4, 6}), fl({0.5f, 1})}, opN(155, 2), fl({2, 6})},
      {"156 step(0.5, NaN)", {fl({0.5f, 9}), fl({kNaN, 0.25f})}, opN(156, 2), fl({1, 0})},
      {"157 step per component", {fl({0.5f, 1}), fl({0.5f, 0})}, opN(157, 2), fl({1, 0})},
      {"158 smoothstep(0, 1, 0.5)", {fl({0}), fl({1}), fl({0.5f})}, opN(158, 1), fl({0.5f})},
      {"158 reversed edges", {fl({1, 9}), fl({0}), fl({0.5f, 2})}, opN(158, 2), fl({0, 1})},
      {"158 NaN x gives 0", {fl({0}), fl({1}), fl({kNaN})}, opN(158, 1), fl({0})},
      {"159 smoothstep per component", {fl({0, 1}), fl({1, 0}), fl({0.5f, 0.5f})}, opN(159, 2), fl({0.5f, 0})},
      {"138 log2(8192)", {fl({8192})}, opN(138, 1), fl({log2Of8192})},
      {"125 radians(180)", {fl({180})}, opN(125, 1), fl({3.14159274101257324f})},
      {"126 degrees", {fl({0.5f})}, opN(126, 1), fl({0.5f * 57.29578f})},
      {"139 sqrt of a negative", {fl({-1, 4})}, opN(139, 2), fl({std::sqrt(-1.0f), 2})},
      {"140 inversesqrt of 0", {fl({0, 4})}, opN(140, 2), fl({kInf, 0.5f})},
      {"136 log of 0", {fl({0})}, opN(136, 1), fl({-kInf})},
  });
}

}  // namespace
}  // namespace shadervm_test
