// Equality of whole values (int and bool components, float components, and
// struct and array buffers), the scalar orderings and the vector relational
// built-ins. Every result is a bool written as 0 or 1.
#include "glsl/shadervm/ValueOperands.h"

namespace shadervm {

namespace {

// B[0] = 1 when B[i] == T[i] for every i < n, else 0 (the negation of that
// for inequality); T popped. A NaN pair of floats is unequal.
template <typename V, bool Negate>
void wholeEquality(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  bool equal = true;
  for (uint32_t i = 0; i < n && equal; ++i) equal = component<V>(b, i) == component<V>(t, i);
  setInt(b, 0, equal != Negate);
  popCell(m);
}

// 95, 99: both buffers are released (T first), then the result goes to B[0].
template <bool Negate>
void bufferEquality(ShaderMachine* m) {
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  const bool equal = buffersEqual(b, t) != 0;
  releaseBuffer(t);
  releaseBuffer(b);
  setInt(b, 0, equal != Negate);
  popCell(m);
}

// Scalar ordering: B[0] = Holds(B[0], T[0]); T popped.
template <typename V, bool (*Holds)(V, V)>
void scalarRelation(ShaderMachine* m) {
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  setInt(b, 0, Holds(component<V>(b, 0), component<V>(t, 0)));
  popCell(m);
}

// Vector relational built-ins: B[i] = Holds(B[i], T[i]) for i < n; T popped.
template <typename V, bool (*Holds)(V, V)>
void vectorRelation(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  ValueCell* b = t - 1;
  for (uint32_t i = 0; i < n; ++i) setInt(b, i, Holds(component<V>(b, i), component<V>(t, i)));
  popCell(m);
}

template <typename V>
bool less(V a, V b) {
  return a < b;
}
template <typename V>
bool greater(V a, V b) {
  return a > b;
}
template <typename V>
bool lessEqual(V a, V b) {
  return a <= b;
}
template <typename V>
bool greaterEqual(V a, V b) {
  return a >= b;
}
template <typename V>
bool equalTo(V a, V b) {
  return a == b;
}
template <typename V>
bool notEqualTo(V a, V b) {
  return !(a == b);  // a NaN pair is unequal
}

void anyTrue(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  bool any = false;
  for (uint32_t i = 0; i < n; ++i) any = any || getInt(t, i) != 0;
  setInt(t, 0, any);
}

void allTrue(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  bool all = true;
  for (uint32_t i = 0; i < n; ++i) all = all && getInt(t, i) != 0;
  setInt(t, 0, all);
}

int32_t boolNot(int32_t v) { return v == 0; }

}  // namespace

void installCompareOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  d[92] = wholeEquality<int32_t, false>;
  d[93] = d[92];
  d[94] = wholeEquality<float, false>;
  d[95] = bufferEquality<false>;
  d[96] = wholeEquality<int32_t, true>;
  d[97] = d[96];
  d[98] = wholeEquality<float, true>;
  d[99] = bufferEquality<true>;
  d[100] = scalarRelation<int32_t, less<int32_t>>;
  d[101] = scalarRelation<float, less<float>>;
  d[102] = scalarRelation<int32_t, greater<int32_t>>;
  d[103] = scalarRelation<float, greater<float>>;
  d[104] = scalarRelation<int32_t, lessEqual<int32_t>>;
  d[105] = scalarRelation<float, lessEqual<float>>;
  d[106] = scalarRelation<int32_t, greaterEqual<int32_t>>;
  d[107] = scalarRelation<float, greaterEqual<float>>;
  d[169] = vectorRelation<int32_t, less<int32_t>>;
  d[170] = vectorRelation<float, less<float>>;
  d[171] = vectorRelation<int32_t, lessEqual<int32_t>>;
  d[172] = vectorRelation<float, lessEqual<float>>;
  d[173] = vectorRelation<int32_t, greater<int32_t>>;
  d[174] = vectorRelation<float, greater<float>>;
  d[175] = vectorRelation<int32_t, greaterEqual<int32_t>>;
  d[176] = vectorRelation<float, greaterEqual<float>>;
  d[177] = vectorRelation<int32_t, equalTo<int32_t>>;
  d[178] = d[177];
  d[179] = vectorRelation<float, equalTo<float>>;
  d[180] = vectorRelation<int32_t, notEqualTo<int32_t>>;
  d[181] = d[180];
  d[182] = vectorRelation<float, notEqualTo<float>>;
  d[183] = anyTrue;
  d[184] = allTrue;
  d[185] = inPlace<int32_t, boolNot>;
}

}  // namespace shadervm
