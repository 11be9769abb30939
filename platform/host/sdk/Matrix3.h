// The host's affine transform: three axis rows and a translation row, points
// taken as row vectors (p * M, so A * B applies A first, then B). A default
// matrix is the identity. Plain value.
#pragma once
#include "platform/host/sdk/Point3.h"

class Matrix3 {
public:
  Matrix3() { IdentityMatrix(); }
  Matrix3(const Point3& u, const Point3& v, const Point3& n, const Point3& t) : m{u, v, n, t} {}

  void IdentityMatrix() { m[0] = {1, 0, 0}, m[1] = {0, 1, 0}, m[2] = {0, 0, 1}, m[3] = {0, 0, 0}; }
  Point3 GetRow(int i) const { return m[i]; }
  void SetRow(int i, const Point3& p) { m[i] = p; }
  Point3 GetTrans() const { return m[3]; }
  void SetTrans(const Point3& p) { m[3] = p; }
  // The matrix's linear part applied to a direction (no translation).
  Point3 VectorTransform(const Point3& v) const { return m[0] * v.x + m[1] * v.y + m[2] * v.z; }
  Point3 PointTransform(const Point3& p) const { return VectorTransform(p) + m[3]; }
  Matrix3 operator*(const Matrix3& b) const {
    return Matrix3(b.VectorTransform(m[0]), b.VectorTransform(m[1]), b.VectorTransform(m[2]), b.PointTransform(m[3]));
  }

private:
  Point3 m[4];
};

inline Point3 operator*(const Point3& p, const Matrix3& a) { return a.PointTransform(p); }
inline Point3 VectorTransform(const Matrix3& a, const Point3& v) { return a.VectorTransform(v); }

// The inverse of an affine matrix; a singular one answers the identity.
inline Matrix3 Inverse(const Matrix3& a) {
  const Point3 r0 = a.GetRow(0), r1 = a.GetRow(1), r2 = a.GetRow(2);
  const Point3 c0 = CrossProd(r1, r2), c1 = CrossProd(r2, r0), c2 = CrossProd(r0, r1);
  const float det = DotProd(r0, c0);
  if (det == 0.0f) return Matrix3();
  // Rows of the inverse of the 3x3 part are the columns of the adjugate.
  const Point3 i0(c0.x / det, c1.x / det, c2.x / det), i1(c0.y / det, c1.y / det, c2.y / det),
      i2(c0.z / det, c1.z / det, c2.z / det);
  Matrix3 inv(i0, i1, i2, Point3());
  inv.SetTrans(-inv.VectorTransform(a.GetTrans()));
  return inv;
}

inline Matrix3 TransMatrix(const Point3& t) { return Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t); }
inline Matrix3 ScaleMatrix(const Point3& s) { return Matrix3({s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}, {}); }
// Rotation by `angle` radians about z (x towards y).
inline Matrix3 RotateZMatrix(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix3({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {});
}
