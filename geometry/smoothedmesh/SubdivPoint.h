// What the subdivision rules need of a point beyond + - and * by a float:
// the first time sample (choices made on positions use it for both samples),
// the cross product in double precision stored in single, normalisation only
// above 1e-12, the Loop weights, and the visitor call of the point's kind.
// Pure functions, for Vector (static) and VectorPair (two samples).
#pragma once
#include "framework/base/Vector.h"
#include "geometry/smoothedmesh/GridCallbacks.h"

#include <cmath>

namespace TUtils {

// A pair's arithmetic: both samples alike.
inline VectorPair operator+(const VectorPair& p, const VectorPair& q) { return {p.a + q.a, p.b + q.b}; }
inline VectorPair operator-(const VectorPair& p, const VectorPair& q) { return {p.a - q.a, p.b - q.b}; }
inline VectorPair operator*(const VectorPair& p, float s) { return {p.a * s, p.b * s}; }
inline VectorPair operator*(float s, const VectorPair& p) { return p * s; }
inline VectorPair& operator+=(VectorPair& p, const VectorPair& q) {
  p.a += q.a;
  p.b += q.b;
  return p;
}
inline bool operator==(const VectorPair& p, const VectorPair& q) { return p.a == q.a && p.b == q.b; }

inline const Vector& firstSample(const Vector& p) { return p; }
inline const Vector& firstSample(const VectorPair& p) { return p.a; }

inline Vector crossNormal(const Vector& a, const Vector& b) {
  const double x = double(a.y) * b.z - double(a.z) * b.y;
  const double y = double(a.z) * b.x - double(a.x) * b.z;
  const double z = double(a.x) * b.y - double(a.y) * b.x;
  return {float(x), float(y), float(z)};
}
inline VectorPair crossNormal(const VectorPair& a, const VectorPair& b) {
  return {crossNormal(a.a, b.a), crossNormal(a.b, b.b)};
}

inline Vector normalizeLong(const Vector& v) {
  const float len = v.length();
  return len > 1e-12f ? v / len : v;
}
inline VectorPair normalizeLong(const VectorPair& v) { return {normalizeLong(v.a), normalizeLong(v.b)}; }

// Loop's weight of a centre of valence w (3/8 for w = 6) and its limit weight.
inline float loopAlpha(float w) {
  const float twoPi = 6.2831855f;
  const float c = 3.0f + 2.0f * std::cos(twoPi / w);
  return (40.0f - c * c) * 0.015625f;
}
inline float loopLimitWeight(float w) {
  const float a = loopAlpha(w);
  return 8.0f * a / (8.0f * a + 3.0f);
}

// Loop's edge point, 3/8 of each end and 1/8 of each apex, pairs summed
// first so that the result does not depend on the face it is read from.
template <class T>
inline T edgePoint(const T& end0, const T& end1, const T& apex0, const T& apex1) {
  return (3.0f * (end0 + end1) + (apex0 + apex1)) * 0.125f;
}
// An edge between two quads: 1/16 of each far corner, far sides paired.
template <class T>
inline T quadEdgePoint(const T& end0, const T& end1, const T& far0a, const T& far0b, const T& far1a,
                       const T& far1b) {
  return (3.0f * (end0 + end1) + ((far0a + far0b) + (far1a + far1b)) * 0.5f) * 0.125f;
}
// A quad's middle, summed by its diagonals.
template <class T>
inline T quadMiddle(const T& a, const T& aOpposite, const T& b, const T& bOpposite) {
  return ((a + aOpposite) + (b + bOpposite)) * 0.25f;
}

inline void visitPoint(VertexCallback& v, Vector* p, Vector* t1, Vector* t2, Vector* n, Vector* uvw, int i) {
  v.visit(p, t1, t2, n, uvw, i);
}
inline void visitPoint(VertexCallback& v, VectorPair* p, VectorPair* t1, VectorPair* t2, VectorPair* n, Vector* uvw,
                       int i) {
  v.visitPair(p, t1, t2, n, uvw, i);
}
inline void visitTriangle(TriangleCallback& v, Vector* c[3], int i) { v.visit(c, i); }
inline void visitTriangle(TriangleCallback& v, VectorPair* c[3], int i) { v.visitPair(c, i); }

}  // namespace TUtils
