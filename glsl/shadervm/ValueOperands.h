// How the value opcodes (conversions, arithmetic, comparisons, products,
// access, maths) reach their operands: components of the top cell T, the cell
// B below it and the cell A below that, read and written as 4-byte ints or
// floats through memcpy; the u8 component count clamped to a cell's 16
// components (a matrix dimension to 4), so code the structure check never saw
// still stays inside the cell; and the loop shapes most of them share (in
// place on T, two-operand into B with T popped). Private to the library.
#pragma once
#include "glsl/shadervm/ShaderMachine.h"

#include <algorithm>

namespace shadervm {

constexpr uint32_t kCellComponents = 16;
constexpr uint32_t kMaxMatrixDimension = 4;


// The component count operand n.
inline uint32_t readCount(ShaderMachine* m) { return std::min<uint32_t>(readOperand<uint8_t>(m), kCellComponents); }
// The matrix dimension operand N.
inline uint32_t readDimension(ShaderMachine* m) {
  return std::min<uint32_t>(readOperand<uint8_t>(m), kMaxMatrixDimension);
}

// A whole-cell result: null buffer reference, `count` components from 0, the rest cleared.
inline void writeWholeCell(ValueCell* c, const void* components, uint32_t count) {
  c->data = nullptr;
  std::memcpy(c->value, components, 4 * count);
  std::memset(c->value + 4 * count, 0, 4 * (kCellComponents - count));
}

// A component as an int or a float.
template <typename V>
V component(const ValueCell* c, uint32_t i) {
  V v;
  std::memcpy(&v, c->value + 4 * i, 4);
  return v;
}
template <typename V>
void setComponent(ValueCell* c, uint32_t i, V v) {
  std::memcpy(c->value + 4 * i, &v, 4);
}

inline float getFloat(const ValueCell* c, uint32_t i) { return component<float>(c, i); }
inline void setFloat(ValueCell* c, uint32_t i, float v) { setComponent(c, i, v); }
inline int32_t getInt(const ValueCell* c, uint32_t i) { return component<int32_t>(c, i); }
inline void setInt(ValueCell* c, uint32_t i, int32_t v) { setComponent(c, i, v); }

// T[i] = F(T[i]), i < n.
template <typename V, V (*F)(V)>
void inPlace(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  for (uint32_t i = 0; i < n; ++i) setComponent<V>(t, i, F(component<V>(t, i)));
}

// B[i] = F(B[i], T[i]), i < n; T popped.
template <typename V, V (*F)(V, V)>
void binary(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  for (uint32_t i = 0; i < n; ++i) setComponent<V>(b, i, F(component<V>(b, i), component<V>(t, i)));
  popCell(m);
}

// B[i] = F(B[i], T[0]) on floats, i < n; T popped.
template <float (*F)(float, float)>
void floatVectorScalar(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  const float s = getFloat(t, 0);
  for (uint32_t i = 0; i < n; ++i) setFloat(b, i, F(getFloat(b, i), s));
  popCell(m);
}

}  // namespace shadervm
