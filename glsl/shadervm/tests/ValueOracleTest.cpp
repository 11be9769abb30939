// The value opcodes against independent computations: the component-wise
// maths opcodes against the C runtime's single-precision functions called
// here directly (bit for bit, on random bit patterns and the special values;
// any NaN equals any NaN),
// and the products and geometric functions against GLM (within 2 ulp per
// component). Operands are written into the globals of a bound shader between
// runs, which keeps them (same shader), 16 components per run.
#include "glsl/shadervm/tests/ValueOpcodeFixture.h"

#include <glm/glm.hpp>

#include <random>

namespace shadervm_test {
namespace {

constexpr int kResult = 1, kFirstOperand = 2;

class ValueOracle : public MachineTest {
protected:
  // Loads operands 0 .. count-1 (globals 2 on), applies `code`, stores the result.
  void bind(int operands, const std::function<void(BytecodeWriter&)>& code) {
    BytecodeWriter w;
    w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
    w.addGlobal({kTypeMat4, "result"});
    for (int i = 0; i < operands; ++i) w.addGlobal({kTypeMat4, "operand" + std::to_string(i)});
    w.beginFunction({}, {});
    for (int i = 0; i < operands; ++i) w.opU16(kOpLoadGlobal, uint16_t(kFirstOperand + i));
    code(w);
    w.opU16(kOpStoreGlobal, kResult).op(kOpReturn);
    w.endFunction();
    shader = w.build();
    ASSERT_TRUE(vmShaderStructureCheck(shader->shader(), shader->extent(), nullptr));
    ASSERT_EQ(run(shader), 0);  // binds the shader: later runs keep the globals
  }
  // One run on these operand cells (16 components each); the result's 16 components.
  std::array<float, 16> apply(const std::vector<std::array<float, 16>>& operands) {
    for (size_t i = 0; i < operands.size(); ++i)
      std::memcpy(machine->cells[kFirstOperand + i].value, operands[i].data(), 64);
    EXPECT_EQ(vm.execute(machine, shader->shader(), &startup), 0);
    std::array<float, 16> r;
    std::memcpy(r.data(), machine->cells[kResult].value, 64);
    return r;
  }

  std::shared_ptr<BuiltShader> shader;
  std::mt19937 random{91};
};

// Random bit patterns (every class of float, NaN payloads included), values of
// ordinary size, and the special values.
float sample(std::mt19937& g) {
  static const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-45f, 1.17549435e-38f, kInf, -kInf, kNaN, -kNaN, 1.0f,
                                   -1.0f, 0.5f, 2.0f, 8192.0f, 88.7f, -104.0f, 3.14159265f, 1e30f};
  switch (g() % 4) {
    case 0: return std::bit_cast<float>(uint32_t(g()));
    case 1: return std::uniform_real_distribution<float>(-10.0f, 10.0f)(g);
    case 2: return std::uniform_real_distribution<float>(-1.1f, 1.1f)(g);
    default: return specials[g() % std::size(specials)];
  }
}

TEST_F(ValueOracle, MathsOpcodesEqualTheCRuntimeBitForBit) {
  using Unary = float (*)(float);
  using Binary = float (*)(float, float);
  struct Case {
    const char* label;
    uint8_t op;
    Unary unary;
    Binary binary;
  };
  const Case cases[] = {
      {"radians", 125, [](float x) { return x * 0.017453292f; }, nullptr},
      {"degrees", 126, [](float x) { return x * 57.29578f; }, nullptr},
      {"sin", 127, [](float x) { return sinf(x); }, nullptr},
      {"cos", 128, [](float x) { return cosf(x); }, nullptr},
      {"tan", 129, [](float x) { return tanf(x); }, nullptr},
      {"asin", 130, [](float x) { return asinf(x); }, nullptr},
      {"acos", 131, [](float x) { return acosf(x); }, nullptr},
      {"atan", 132, [](float x) { return atanf(x); }, nullptr},
      {"exp", 135, [](float x) { return expf(x); }, nullptr},
      {"log", 136, [](float x) { return logf(x); }, nullptr},
      {"exp2", 137, [](float x) { return exp2f(x); }, nullptr},
      {"log2", 138, [](float x) { return logf(x) * 1.442695f; }, nullptr},
      {"sqrt", 139, [](float x) { return sqrtf(x); }, nullptr},
      {"inversesqrt", 140, [](float x) { return 1.0f / sqrtf(x); }, nullptr},
      {"abs", 141, [](float x) { return fabsf(x); }, nullptr},
      {"floor", 143, [](float x) { return floorf(x); }, nullptr},
      {"ceil", 144, [](float x) { return ceilf(x); }, nullptr},
      {"fract", 145, [](float x) { return x - floorf(x); }, nullptr},
      {"atan2", 133, nullptr, [](float y, float x) { return atan2f(y, x); }},
      {"pow", 134, nullptr, [](float x, float y) { return powf(x, y); }},
      {"mod", 147, nullptr, [](float x, float y) { return x - floorf(x / y) * y; }},
  };
  constexpr int kRunsPerOpcode = 100000 / 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int operands = c.unary ? 1 : 2;
    bind(operands, [&](BytecodeWriter& w) { w.opU8(c.op, 16); });
    int mismatches = 0;
    for (int run = 0; run < kRunsPerOpcode && mismatches < 5; ++run) {
      std::vector<std::array<float, 16>> cells(static_cast<size_t>(operands));
      for (auto& cell : cells)
        for (float& x : cell) x = sample(random);
      const std::array<float, 16> got = apply(cells);
      for (int i = 0; i < 16; ++i) {
        const float want = c.unary ? c.unary(cells[0][i]) : c.binary(cells[0][i], cells[1][i]);
        // A NaN's sign and payload follow the order in which the compiler
        // hands the operands to the processor, which no one specifies.
        if (std::isnan(got[i]) && std::isnan(want)) continue;
        if (bitsOf(got[i]) != bitsOf(want)) {
          ++mismatches;
          ADD_FAILURE() << "x " << cells[0][i] << (operands > 1 ? " y " + std::to_string(cells[1][i]) : "") << ": got "
                        << got[i] << " want " << want;
        }
      }
    }
  }
}

// Distance in units in the last place; +0 and -0 are 0 apart, two NaNs too.
int64_t ulps(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
  auto ordered = [](float f) {
    const int32_t i = std::bit_cast<int32_t>(f);
    return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
  };
  return std::abs(ordered(a) - ordered(b));
}

template <int N>
void toCell(std::array<float, 16>& cell, const glm::vec<N, float>& v) {
  for (int i = 0; i < N; ++i) cell[size_t(i)] = v[i];
}
template <int N>
void toCell(std::array<float, 16>& cell, const glm::mat<N, N, float>& m) {
  for (int c = 0; c < N; ++c)
    for (int r = 0; r < N; ++r) cell[size_t(N * c + r)] = m[c][r];
}

class GeometryOracle : public ValueOracle {
protected:
  float inRange(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  // Vectors of multiples of 1/8 in [-2, 2]: their dot products are exact in
  // any order (GLM sums a vec4's products pairwise, the machine in index
  // order), so what is compared is the arithmetic after the sums.
  template <int N>
  glm::vec<N, float> vec() {
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) v[i] = float(int(random() % 33) - 16) / 8.0f;
    return v;
  }
  template <int N>
  glm::vec<N, float> positive() {
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) v[i] = inRange(0.5f, 2.0f);
    return v;
  }
  template <int N>
  glm::mat<N, N, float> mat() {
    glm::mat<N, N, float> m;
    for (int c = 0; c < N; ++c) m[c] = positive<N>();  // no cancellation: the orders of summation agree within 2 ulp
    return m;
  }
  // Runs the bound shader on the operands and compares `count` components with GLM's.
  void expectNear(const std::vector<std::array<float, 16>>& cells, const std::array<float, 16>& want, int count) {
    const std::array<float, 16> got = apply(cells);
    for (int i = 0; i < count; ++i) EXPECT_LE(ulps(got[size_t(i)], want[size_t(i)]), 2) << "component " << i;
  }

  template <int N>
  void checkDimension(int trials) {
    using V = glm::vec<N, float>;
    using M = glm::mat<N, N, float>;
    struct Case {
      const char* label;
      uint8_t op;
      bool noCount;
      int operands;
      std::function<void(std::vector<std::array<float, 16>>&, std::array<float, 16>&)> make;
      int components;
    };
    const Case cases[] = {
        {"89 matrix times matrix", 89, false, 2,
         [&](auto& cells, auto& want) {
           const M p = mat<N>(), q = mat<N>();
           toCell(cells[0], p), toCell(cells[1], q), toCell(want, p * q);
         },
         N * N},
        {"90 vector times matrix", 90, false, 2,
         [&](auto& cells, auto& want) {
           const V u = positive<N>();
           const M m = mat<N>();
           toCell(cells[0], u), toCell(cells[1], m), toCell(want, u * m);
         },
         N},
        {"91 matrix times vector", 91, false, 2,
         [&](auto& cells, auto& want) {
           const M m = mat<N>();
           const V u = positive<N>();
           toCell(cells[0], m), toCell(cells[1], u), toCell(want, m * u);
         },
         N},
        {"160 length", 160, false, 1,
         [&](auto& cells, auto& want) {
           const V x = vec<N>();
           toCell(cells[0], x), want[0] = glm::length(x);
         },
         1},
        {"161 distance", 161, false, 2,
         [&](auto& cells, auto& want) {
           const V p = vec<N>(), q = vec<N>();
           toCell(cells[0], p), toCell(cells[1], q), want[0] = glm::distance(p, q);
         },
         1},
        {"162 dot", 162, false, 2,
         [&](auto& cells, auto& want) {
           const V x = vec<N>(), y = vec<N>();
           toCell(cells[0], x), toCell(cells[1], y), want[0] = glm::dot(x, y);
         },
         1},
        {"164 normalize", 164, false, 1,
         [&](auto& cells, auto& want) {
           const V x = vec<N>();
           toCell(cells[0], x), toCell(want, glm::normalize(x));
         },
         N},
        {"165 faceforward", 165, false, 3,
         [&](auto& cells, auto& want) {
           const V n = vec<N>(), i = vec<N>(), ref = vec<N>();
           toCell(cells[0], n), toCell(cells[1], i), toCell(cells[2], ref), toCell(want, glm::faceforward(n, i, ref));
         },
         N},
        {"166 reflect", 166, false, 2,
         [&](auto& cells, auto& want) {
           const V i = vec<N>(), n = vec<N>();
           toCell(cells[0], i), toCell(cells[1], n), toCell(want, glm::reflect(i, n));
         },
         N},
        {"167 refract", 167, false, 3,
         [&](auto& cells, auto& want) {
           const V i = vec<N>(), n = vec<N>();
           const float eta = float(random() % 13 + 4) / 8.0f;
           toCell(cells[0], i), toCell(cells[1], n), cells[2][0] = eta, toCell(want, glm::refract(i, n, eta));
         },
         N},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " N " + std::to_string(N));
      bind(c.operands, [&](BytecodeWriter& w) { w.opU8(c.op, uint8_t(N)); });
      for (int t = 0; t < trials && !HasFailure(); ++t) {
        std::vector<std::array<float, 16>> cells(size_t(c.operands), std::array<float, 16>{});
        std::array<float, 16> want{};
        c.make(cells, want);
        expectNear(cells, want, c.components);
      }
    }
  }
};

TEST_F(GeometryOracle, ProductsAndGeometricFunctionsMatchGLM) {
  constexpr int kTrials = 500;
  checkDimension<2>(kTrials);
  checkDimension<3>(kTrials);
  checkDimension<4>(kTrials);
  // cross has no count operand.
  bind(2, [](BytecodeWriter& w) { w.op(163); });
  for (int t = 0; t < kTrials && !HasFailure(); ++t) {
    const glm::vec3 p = vec<3>(), q = vec<3>();
    std::vector<std::array<float, 16>> cells(2, std::array<float, 16>{});
    std::array<float, 16> want{};
    toCell(cells[0], p), toCell(cells[1], q), toCell(want, glm::cross(p, q));
    expectNear(cells, want, 3);
  }
}

}  // namespace
}  // namespace shadervm_test
