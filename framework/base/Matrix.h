// 3x3 matrices held as three column vectors, and affine transforms (a matrix
// and an offset). Points transform with the offset, vectors without.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct Matrix {
  Vector f[3];  // the columns

  Matrix() = default;
  Matrix(const Vector& c0, const Vector& c1, const Vector& c2) : f{c0, c1, c2} {}
  explicit Matrix(float diagonal) : f{{diagonal, 0, 0}, {0, diagonal, 0}, {0, 0, diagonal}} {}
  static Matrix identity() { return Matrix(1.0f); }
  static Matrix zero() { return Matrix(0.0f); }

  Vector& operator[](int i) { return f[i]; }
  const Vector& operator[](int i) const { return f[i]; }
  // Element i of each column becomes v.x, v.y, v.z.
  void setRow(int i, const Vector& v) {
    f[0][i] = v.x;
    f[1][i] = v.y;
    f[2][i] = v.z;
  }
  Vector row(int i) const { return {f[0][i], f[1][i], f[2][i]}; }
  Vector operator*(const Vector& v) const { return f[0] * v.x + f[1] * v.y + f[2] * v.z; }
  Matrix operator*(const Matrix& m) const { return {*this * m.f[0], *this * m.f[1], *this * m.f[2]}; }
  bool operator==(const Matrix& m) const { return f[0] == m.f[0] && f[1] == m.f[1] && f[2] == m.f[2]; }
  double determinant() const;
  Matrix transposed() const { return {row(0), row(1), row(2)}; }
  // The inverse, computed in double precision; false (and `out` untouched) for
  // a singular matrix, so that a node scaled to zero can be left out cleanly.
  bool tryInverse(Matrix& out) const;
};

struct Transform {
  Matrix m;
  Vector offs;

  Transform() = default;
  Transform(const Matrix& m, const Vector& offs) : m(m), offs(offs) {}
  static Transform identity() { return {Matrix::identity(), Vector(0, 0, 0)}; }

  Vector transformPoint(const Vector& p) const { return m * p + offs; }
  Vector transformVector(const Vector& v) const { return m * v; }
  Transform operator*(const Transform& t) const { return {m * t.m, m * t.offs + offs}; }
  bool operator==(const Transform& t) const { return m == t.m && offs == t.offs; }
  bool tryInverse(Transform& out) const;
};

// The point of the plane spanned by a and b closest to p, as s*a + t*b; (0, 0)
// when a and b are parallel.
void getBasisCoords(const Vector& a, const Vector& b, const Vector& p, float out[2]);

// The matrix that maps e1 to f1, e2 to f2 and the scaled normal of (e1, e2) to
// that of (f1, f2). Answers 0, leaving `out` untouched, for a degenerate pair.
int computeEdgeMapping(const Vector& e1, const Vector& e2, const Vector& f1, const Vector& f2, Matrix& out);

}  // namespace TUtils

namespace TUtils {

// A point in double precision, and a transform with a double offset, for
// world positions far from the origin.
struct TracePoint {
  double x = 0, y = 0, z = 0;
  TracePoint() = default;
  TracePoint(double x, double y, double z) : x(x), y(y), z(z) {}
  explicit TracePoint(const Vector& v) : x(v.x), y(v.y), z(v.z) {}
  // Narrowed to single precision (nearest float per component).
  Vector toVector() const { return Vector(float(x), float(y), float(z)); }
};

struct TraceTransform {
  Matrix m;
  TracePoint offs;
  TraceTransform() = default;
  TraceTransform(const Matrix& m, const TracePoint& offs) : m(m), offs(offs) {}
  explicit TraceTransform(const Transform& t) : m(t.m), offs(t.offs) {}
};

// A point placed by a trace transform, in single precision.
inline Vector place(const TraceTransform& T, const Vector& p) { return T.m * p + T.offs.toVector(); }

}  // namespace TUtils
