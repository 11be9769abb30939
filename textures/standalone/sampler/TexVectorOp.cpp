/*
 * Works out the values and bounds of the vector operations that are not inline, and hands each
 * output its inputs. frameBegin copies the four input pointers into every output, and from then on
 * an output evaluates from its own copies without going back to the plug-in. The copies are plain
 * members written there, so a changed connection shows from the next frameBegin on, and frameBegin
 * must not run while outputs are being evaluated. Bounds take the same route, as interval
 * arithmetic on the corners of the vectors and the ranges of the multipliers.
 */
#include "textures/standalone/sampler/TexVectorOp.h"

namespace TUtils::samplerinfo {

namespace {

// A product of two floats is exact in double, so only the additions round; the caller narrows the
// result.
double dotOf(const Vector& a, const Vector& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
// Each component formed in double, rounded to float.
Vector crossOf(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

// The multipliers' product range.
Interval multipliers(const VectorOperands& o) { return o.multA.range(1) * o.multB.range(1); }

}  // namespace

// For a component in -1..2 and a multiplier in 0.5..4 the ends come from the products -4 and 8.
void VectorOperands::scaledRange(const VectorInput& v, const FloatInput& m, Interval out[3]) {
  Vector lo, hi;
  v.corners(lo, hi);
  const Interval mult = m.range(1);
  for (int k = 0; k < 3; k++) out[k] = Interval{lo[k], hi[k]} * mult;
}

void VectorOpVector::getTexVectorBounds(Vector& lo, Vector& hi) {
  Interval r[3];
  ranges(r);
  lo = Vector(r[0].lo, r[1].lo, r[2].lo);
  hi = Vector(r[0].hi, r[1].hi, r[2].hi);
}

float DotProdTex::getTexFloat(TeskContext& rc) {
  const float m = multA.value(rc, 1) * multB.value(rc, 1);
  return float(double(m) * dotOf(vecA.value(rc), vecB.value(rc)));
}
Interval DotProdTex::range() {
  Vector la, ha, lb, hb;
  vecA.corners(la, ha);
  vecB.corners(lb, hb);
  const Interval dots = Interval::of({float(dotOf(la, lb)), float(dotOf(la, hb)), float(dotOf(ha, lb)),
                                      float(dotOf(ha, hb))});
  return dots * multipliers(*this);
}

// The cross product is linear in each vector, so one scaling by both multipliers does for scaling
// each vector first: x times 2 and y times 3 give (0, 0, 6).
Vector CrossProdTex::getTexVector(TeskContext& rc) {
  return crossOf(vecA.value(rc), vecB.value(rc)) * (multA.value(rc, 1) * multB.value(rc, 1));
}
void CrossProdTex::ranges(Interval out[3]) {
  Vector la, ha, lb, hb;
  vecA.corners(la, ha);
  vecB.corners(lb, hb);
  const Vector c[4] = {crossOf(la, lb), crossOf(la, hb), crossOf(ha, lb), crossOf(ha, hb)};
  const Interval m = multipliers(*this);
  for (int k = 0; k < 3; k++) out[k] = Interval::of({c[0][k], c[1][k], c[2][k], c[3][k]}) * m;
}

void AddTex::ranges(Interval out[3]) {
  Interval a[3], b[3];
  scaledRange(vecA, multA, a);
  scaledRange(vecB, multB, b);
  for (int k = 0; k < 3; k++) out[k] = a[k] + b[k];
}

// The ends cross over: -1..2 less 0.5..4 runs from -1 - 4 = -5 to 2 - 0.5 = 1.5.
void SubTex::ranges(Interval out[3]) {
  Interval a[3], b[3];
  scaledRange(vecA, multA, a);
  scaledRange(vecB, multB, b);
  for (int k = 0; k < 3; k++) out[k] = a[k] - b[k];
}

void TexVectorOp::declareParams(ParamBlock<TexVectorOp> p) {
  using T = TexVectorOp;
  p.TextureVector("vector_a", "The first vector").bind(&T::vectorA);
  p.TextureVector("vector_b", "The second vector").bind(&T::vectorB);
  p.TextureFloat("mult_a", "Multiplier for the first vector").bind(&T::multA);
  p.TextureFloat("mult_b", "Multiplier for the second vector").bind(&T::multB);
  p.OutputTextureFloat("dot_product", "The dot product").bind(&T::dotProduct);
  p.OutputTextureVector("cross_product", "The cross product").bind(&T::crossProduct);
  p.OutputTextureVector("sum", "The sum").bind(&T::sum);
  p.OutputTextureVector("difference", "The difference").bind(&T::difference);
  p.OutputTextureVector("result_a", "The first vector times the first multiplier").bind(&T::resultA);
  p.OutputTextureVector("result_b", "The second vector times the second multiplier").bind(&T::resultB);
  p.OutputTextureFloat("x", "The x-component of the first vector").bind(&T::x);
  p.OutputTextureFloat("y", "The y-component of the first vector").bind(&T::y);
  p.OutputTextureFloat("z", "The z-component of the first vector").bind(&T::z);
}

void TexVectorOp::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  VectorOperands all;
  all.vecA.tex = vectorA;
  all.vecB.tex = vectorB;
  all.multA.tex = multA;
  all.multB.tex = multB;
  // Assigning through the base pointer replaces only the operands and leaves the rest of the
  // output alone.
  for (VectorOperands* out : std::initializer_list<VectorOperands*>{&dotProduct, &crossProduct, &sum, &difference})
    *out = all;
  VectorOperands first, second;
  first.vecA = all.vecA;
  first.multA = all.multA;
  // MulTex reads only vecA and multA, so the second pair goes into the first slots and result_b
  // needs no class of its own.
  second.vecA = all.vecB;
  second.multA = all.multB;
  static_cast<VectorOperands&>(resultA) = first;
  static_cast<VectorOperands&>(resultB) = second;
  for (VectorOperands* out : std::initializer_list<VectorOperands*>{&x, &y, &z}) *out = first;
}

}  // namespace TUtils::samplerinfo
