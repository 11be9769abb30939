// The angle, trigonometric, exponential and common built-ins, component by
// component on floats: the C runtime's single-precision functions where one
// is named, IEEE square roots, and the comparisons in the order that fixes
// what a NaN gives (min and max return their second argument whenever the
// comparison fails).
#include "glsl/shadervm/ValueOperands.h"

#include <cmath>

namespace shadervm {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kLog2OfE = 1.442695f;

float radians(float x) { return x * kRadiansPerDegree; }
float degrees(float x) { return x * kDegreesPerRadian; }
float sine(float x) { return sinf(x); }
float cosine(float x) { return cosf(x); }
float tangent(float x) { return tanf(x); }
float arcSine(float x) { return asinf(x); }
float arcCosine(float x) { return acosf(x); }
float arcTangent(float x) { return atanf(x); }
float exponential(float x) { return expf(x); }
float logarithm(float x) { return logf(x); }
float exponential2(float x) { return exp2f(x); }
float logarithm2(float x) { return logf(x) * kLog2OfE; }
float squareRoot(float x) { return std::sqrt(x); }
float inverseSquareRoot(float x) { return 1.0f / std::sqrt(x); }
float sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; }
float floorOf(float x) { return floorf(x); }
float ceilOf(float x) { return ceilf(x); }
float fract(float x) { return x - floorf(x); }
int32_t absoluteBits(int32_t bits) { return int32_t(uint32_t(bits) & 0x7FFFFFFFu); }

float arcTangent2(float y, float x) { return atan2f(y, x); }
float power(float x, float y) { return powf(x, y); }
float modulo(float x, float y) { return x - floorf(x / y) * y; }
float minimum(float x, float y) { return x < y ? x : y; }
float maximum(float x, float y) { return x > y ? x : y; }
float step(float edge, float x) { return edge > x ? 0.0f : 1.0f; }

// 156: the edge is B[0] (read first), the vector T; the result goes to B.
void stepScalarEdge(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  const float edge = getFloat(b, 0);
  for (uint32_t i = 0; i < n; ++i) setFloat(b, i, step(edge, getFloat(t, i)));
  popCell(m);
}

// Three operands: A[i] = F(A[i], B at i, T at i), where a scalar argument
// (Scalar* true) is component 0 of its cell; T and B popped.
template <float (*F)(float, float, float), bool ScalarB, bool ScalarT>
void ternary(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  ValueCell* a = t - 2;
  for (uint32_t i = 0; i < n; ++i)
    setFloat(a, i, F(getFloat(a, i), getFloat(b, ScalarB ? 0 : i), getFloat(t, ScalarT ? 0 : i)));
  popCell(m);
  popCell(m);
}

float clamp(float x, float lo, float hi) {
  const float v = x > lo ? x : lo;
  return v < hi ? v : hi;
}
float mixScalar(float x, float y, float s) { return x * (1.0f - s) + y * s; }
float mixVector(float x, float y, float s) { return (1.0f - s) * x + y * s; }

// smoothstep once u is known: the edges themselves decide the ends.
float smoothstepOf(float e0, float e1, float x, float u) {
  u = u > 0.0f ? u : 0.0f;
  u = u < 1.0f ? u : 1.0f;
  if (e0 >= x) return 0.0f;
  if (e1 <= x) return 1.0f;
  return (u * u) * (3.0f - u * 2.0f);
}

// 158: scalar edges A[0] and B[0] (read before A is written), one reciprocal.
void smoothstepScalarEdges(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  ValueCell* a = t - 2;
  const float e0 = getFloat(a, 0), e1 = getFloat(b, 0);
  const float r = 1.0f / (e1 - e0);
  for (uint32_t i = 0; i < n; ++i) {
    const float x = getFloat(t, i);
    setFloat(a, i, smoothstepOf(e0, e1, x, (x - e0) * r));
  }
  popCell(m);
  popCell(m);
}

float smoothstepVector(float e0, float e1, float x) { return smoothstepOf(e0, e1, x, (x - e0) / (e1 - e0)); }

}  // namespace

void installMathOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  d[125] = inPlace<float, radians>;
  d[126] = inPlace<float, degrees>;
  d[127] = inPlace<float, sine>;
  d[128] = inPlace<float, cosine>;
  d[129] = inPlace<float, tangent>;
  d[130] = inPlace<float, arcSine>;
  d[131] = inPlace<float, arcCosine>;
  d[132] = inPlace<float, arcTangent>;
  d[133] = binary<float, arcTangent2>;
  d[134] = binary<float, power>;
  d[135] = inPlace<float, exponential>;
  d[136] = inPlace<float, logarithm>;
  d[137] = inPlace<float, exponential2>;
  d[138] = inPlace<float, logarithm2>;
  d[139] = inPlace<float, squareRoot>;
  d[140] = inPlace<float, inverseSquareRoot>;
  d[141] = inPlace<int32_t, absoluteBits>;
  d[142] = inPlace<float, sign>;
  d[143] = inPlace<float, floorOf>;
  d[144] = inPlace<float, ceilOf>;
  d[145] = inPlace<float, fract>;
  d[146] = floatVectorScalar<modulo>;
  d[147] = binary<float, modulo>;
  d[148] = floatVectorScalar<minimum>;
  d[149] = binary<float, minimum>;
  d[150] = floatVectorScalar<maximum>;
  d[151] = binary<float, maximum>;
  d[152] = ternary<clamp, true, true>;
  d[153] = ternary<clamp, false, false>;
  d[154] = ternary<mixScalar, false, true>;
  d[155] = ternary<mixVector, false, false>;
  d[156] = stepScalarEdge;
  d[157] = binary<float, step>;
  d[158] = smoothstepScalarEdges;
  d[159] = ternary<smoothstepVector, false, false>;
}

}  // namespace shadervm
