// Conversions between bool, int and float, the logical operators, arithmetic
// on int and float components (with the float scalar-vector forms), logical
// not, negation, increment, decrement and the bitwise operators. Ints wrap
// modulo 2^32 (computed as unsigned, so nothing overflows in C++); integer
// division never traps: by zero it gives 0, and INT_MIN / -1 gives INT_MIN.
#include "glsl/shadervm/ValueOperands.h"

#include <climits>

namespace shadervm {

namespace {

// The scalar logical operators on B[0] and T[0] (no operand).
template <int32_t (*F)(bool, bool)>
void logical(ShaderMachine* m) {
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  setInt(b, 0, F(getInt(b, 0) != 0, getInt(t, 0) != 0));
  popCell(m);
}

int32_t wrap(uint32_t v) { return int32_t(v); }

// Conversions work on the raw component bits (a float travels as its bit pattern).
float asFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
int32_t asBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}
int32_t toBool(int32_t v) { return v != 0; }
int32_t floatToBool(int32_t x) { return asFloat(x) != 0.0f; }  // NaN compares unequal: true
int32_t boolToFloat(int32_t v) { return asBits(v ? 1.0f : 0.0f); }
int32_t intToFloat(int32_t v) { return asBits(float(v)); }
int32_t floatToInt(int32_t bits) {
  // NaN and values outside the int range give INT_MIN.
  const float x = asFloat(bits);
  return x >= -2147483648.0f && x < 2147483648.0f ? int32_t(x) : INT_MIN;
}

int32_t logicalAnd(bool a, bool b) { return a && b; }
int32_t logicalOr(bool a, bool b) { return a || b; }
int32_t logicalXor(bool a, bool b) { return a != b; }

int32_t intAdd(int32_t a, int32_t b) { return wrap(uint32_t(a) + uint32_t(b)); }
int32_t intSub(int32_t a, int32_t b) { return wrap(uint32_t(a) - uint32_t(b)); }
int32_t intMul(int32_t a, int32_t b) { return wrap(uint32_t(a) * uint32_t(b)); }
int32_t intDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap(0u - uint32_t(a));  // INT_MIN / -1 stays INT_MIN
  return a / b;
}
int32_t bitOr(int32_t a, int32_t b) { return a | b; }
int32_t bitXor(int32_t a, int32_t b) { return a ^ b; }
int32_t bitAnd(int32_t a, int32_t b) { return a & b; }
int32_t bitNot(int32_t a) { return ~a; }
int32_t intNegate(int32_t a) { return wrap(0u - uint32_t(a)); }
int32_t intIncrement(int32_t a) { return wrap(uint32_t(a) + 1u); }
int32_t intDecrement(int32_t a) { return wrap(uint32_t(a) - 1u); }

float floatAdd(float a, float b) { return a + b; }
float floatSub(float a, float b) { return a - b; }
float floatDiv(float a, float b) { return a / b; }
float floatMul(float a, float b) { return a * b; }
float floatNegate(float a) { return 0.0f - a; }
float floatIncrement(float a) { return a + 1.0f; }
float floatDecrement(float a) { return a - 1.0f; }

// 78, 82, 86: the scalar is B[0], read before B is written; the vector is T.
template <float (*F)(float, float)>
void scalarVector(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  const float s = getFloat(b, 0);
  for (uint32_t i = 0; i < n; ++i) setFloat(b, i, F(s, getFloat(t, i)));
  popCell(m);
}
float scalarPlus(float s, float x) { return x + s; }
float scalarMinus(float s, float x) { return 0.0f - (x - s); }
float scalarOver(float s, float x) { return s / x; }

// 85: one reciprocal, then a multiplication per component.
void vectorOverScalar(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  const float r = 1.0f / getFloat(t, 0);
  for (uint32_t i = 0; i < n; ++i) setFloat(b, i, getFloat(b, i) * r);
  popCell(m);
}

void logicalNot(ShaderMachine* m) {
  ValueCell* t = topCell(m);
  setInt(t, 0, getInt(t, 0) == 0);
}

}  // namespace

void installArithmeticOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  d[66] = inPlace<int32_t, toBool>;
  d[67] = inPlace<int32_t, floatToBool>;
  d[68] = inPlace<int32_t, boolToFloat>;
  d[69] = inPlace<int32_t, intToFloat>;
  d[70] = inPlace<int32_t, floatToInt>;
  d[71] = d[66];
  d[72] = logical<logicalAnd>;
  d[73] = logical<logicalOr>;
  d[74] = logical<logicalXor>;
  d[75] = binary<int32_t, intAdd>;
  d[76] = binary<float, floatAdd>;
  d[77] = floatVectorScalar<floatAdd>;
  d[78] = scalarVector<scalarPlus>;
  d[79] = binary<int32_t, intSub>;
  d[80] = binary<float, floatSub>;
  d[81] = floatVectorScalar<floatSub>;
  d[82] = scalarVector<scalarMinus>;
  d[83] = binary<int32_t, intDiv>;
  d[84] = binary<float, floatDiv>;
  d[85] = vectorOverScalar;
  d[86] = scalarVector<scalarOver>;
  d[87] = binary<int32_t, intMul>;
  d[88] = binary<float, floatMul>;
  d[168] = d[88];
  d[118] = logicalNot;
  d[119] = inPlace<int32_t, intNegate>;
  d[120] = inPlace<float, floatNegate>;
  d[121] = inPlace<int32_t, intIncrement>;
  d[122] = inPlace<float, floatIncrement>;
  d[123] = inPlace<int32_t, intDecrement>;
  d[124] = inPlace<float, floatDecrement>;
  d[202] = binary<int32_t, bitOr>;
  d[203] = binary<int32_t, bitXor>;
  d[204] = binary<int32_t, bitAnd>;
  d[205] = inPlace<int32_t, bitNot>;
}

}  // namespace shadervm
