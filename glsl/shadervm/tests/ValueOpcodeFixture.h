// Test fixture for the value opcodes: one case is the operand cells (each
// pushed as its components, packed by the mat4 constructor, so components a
// case does not give are 0), the instructions under test and the expected
// components of the cell they leave (or the error code the run stops with).
// The code is checked by the structure check, run by the built library, and
// the leftover cell is stored into a mat4 global whose 64 bytes are read back
// from the machine after the run.
#pragma once
#include "glsl/shadervm/tests/MachineFixture.h"

#include <bit>
#include <cmath>
#include <limits>

namespace shadervm_test {

using Bits = std::vector<uint32_t>;

inline uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
inline Bits fl(std::initializer_list<float> v) {
  Bits b;
  for (float f : v) b.push_back(bitsOf(f));
  return b;
}
inline Bits in(std::initializer_list<int32_t> v) {
  Bits b;
  for (int32_t i : v) b.push_back(uint32_t(i));
  return b;
}
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kInf = std::numeric_limits<float>::infinity();

struct OpCase {
  const char* label;
  std::vector<Bits> operands;  // bottom first
  std::function<void(BytecodeWriter&)> code;
  Bits expected;          // the first components of the cell left on the stack
  int32_t error = kVmOk;  // a run that stops leaves nothing to compare
};

// Pushes a cell with these components (the rest 0).
inline void pushComponents(BytecodeWriter& w, Bits c) {
  if (c.size() < 2) c.resize(2, 0);  // one operand of one component would fill a diagonal
  for (uint32_t b : c) w.opImm32(kOpPushImm32, b);
  w.construct(63, std::vector<uint8_t>(c.size(), 1));
}

class ValueOpcodeTest : public MachineTest {
protected:
  static constexpr int kResultGlobal = 1;

  std::shared_ptr<BuiltShader> caseShader(const OpCase& c, const std::vector<std::vector<VarDesc>>& structs = {}) {
    BytecodeWriter w;
    for (const auto& members : structs) w.addStruct(members);
    w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
    w.addGlobal({kTypeMat4, "result"});
    w.beginFunction({}, {});
    for (const Bits& operand : c.operands) pushComponents(w, operand);
    c.code(w);
    w.opU16(kOpStoreGlobal, kResultGlobal).op(kOpReturn);
    w.endFunction();
    return w.build();
  }

  // Runs a table; every case's code must pass the structure check.
  void runCases(const std::vector<OpCase>& cases, const std::vector<std::vector<VarDesc>>& structs = {}) {
    for (const OpCase& c : cases) {
      SCOPED_TRACE(c.label);
      auto s = caseShader(c, structs);
      StructureCheckResult check;
      ASSERT_TRUE(vmShaderStructureCheck(s->shader(), s->extent(), &check)) << check.reason;
      ASSERT_EQ(run(s), c.error);
      if (c.error != kVmOk) {
        EXPECT_TRUE(machineIsClean());
        continue;
      }
      Bits got(c.expected.size());
      std::memcpy(got.data(), machine->cells[kResultGlobal].value, 4 * got.size());
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(machine->frames[0].stackTop, -1);
    }
  }
};

}  // namespace shadervm_test
