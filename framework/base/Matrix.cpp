/*
 * Inverts 3x3 matrices and affine transforms, solves for coordinates in a two-vector basis, and
 * builds the matrix that carries one edge pair onto another. Sums run in double and are narrowed
 * to float at the end. Matrix inversion and edge mapping share one column inverter, and both write
 * their output only after success, so it may alias an input.
 */
#include "framework/base/Matrix.h"

#include <cmath>

namespace TUtils {

namespace {

struct DVec {
  double x, y, z;
};

DVec toD(const Vector& v) { return {v.x, v.y, v.z}; }
DVec crossD(const DVec& a, const DVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotD(const DVec& a, const DVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Columns c0, c1, c2; rows of the inverse are the cross products over the determinant.
bool invertColumns(const DVec c[3], DVec inverseRows[3], double& det) {
  DVec r0 = crossD(c[1], c[2]), r1 = crossD(c[2], c[0]), r2 = crossD(c[0], c[1]);
  // r0 is perpendicular to c[1] and c[2], so dividing by c[0] · r0 gives 1 against c[0] and 0
  // against the others.
  det = dotD(c[0], r0);
  if (det == 0 || !std::isfinite(det)) return false;
  double inv = 1.0 / det;
  inverseRows[0] = {r0.x * inv, r0.y * inv, r0.z * inv};
  inverseRows[1] = {r1.x * inv, r1.y * inv, r1.z * inv};
  inverseRows[2] = {r2.x * inv, r2.y * inv, r2.z * inv};
  return true;
}

Matrix fromRows(const DVec rows[3]) {
  Matrix m;
  for (int i = 0; i < 3; i++) m.setRow(i, Vector(float(rows[i].x), float(rows[i].y), float(rows[i].z)));
  return m;
}

const float degeneracyFactor = 1e-6f;

// The normal of (a, b) scaled by the mean squared edge length.
DVec scaledNormal(const Vector& a, const Vector& b) {
  DVec n = crossD(toD(a), toD(b));
  // Dividing by the root of this mean makes the normal grow linearly with the edges: perpendicular
  // edges of length 2 give 4 / 2 = 2.
  double g = (dotd(a, a) + dotd(b, b)) / 2;
  if (g == 0) return {0, 0, 0};
  double s = 1.0 / std::sqrt(g);
  return {n.x * s, n.y * s, n.z * s};
}

bool degenerate(const Vector& a, const Vector& b, const DVec& scaled) {
  double d = dotd(a, a) * dotd(b, b);
  double ab = dotd(a, b);
  // The comparisons below include equality so that a zero edge, where both sides are 0, counts as
  // degenerate.
  double lhs = double(degeneracyFactor) * d;
  return lhs >= dotD(scaled, scaled) && lhs >= std::fabs(ab * ab - d);
}

}  // namespace

double Matrix::determinant() const {
  DVec c[3] = {toD(f[0]), toD(f[1]), toD(f[2])};
  return dotD(c[0], crossD(c[1], c[2]));
}

bool Matrix::tryInverse(Matrix& out) const {
  DVec c[3] = {toD(f[0]), toD(f[1]), toD(f[2])}, rows[3];
  double det;
  if (!invertColumns(c, rows, det)) return false;
  Matrix result = fromRows(rows);
  // A tiny nonzero determinant passes invertColumns, yet its inverse may overflow float: a
  // diagonal of 1e-39 would need 1e39.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      if (!std::isfinite(result.f[i][j])) return false;
  out = result;
  return true;
}

bool Transform::tryInverse(Transform& out) const {
  Matrix inverse;
  if (!m.tryInverse(inverse)) return false;
  // Solving y = m * x + offs for x gives inverse * y - inverse * offs.
  out = Transform(inverse, -(inverse * offs));
  return true;
}

void getBasisCoords(const Vector& a, const Vector& b, const Vector& p, float out[2]) {
  double aa = dotd(a, a), bb = dotd(b, b), ab = dotd(a, b);
  // Cramer's rule on the normal equations: a = (1,0,0), b = (1,1,0), p = (3,2,5) give det 1, ap 3,
  // bp 5, hence (1, 2).
  double det = aa * bb - ab * ab;
  if (std::fabs(det) < 1e-12) {
    out[0] = out[1] = 0;
    return;
  }
  double ap = dotd(a, p), bp = dotd(b, p);
  out[0] = float((bb * ap - ab * bp) / det);
  out[1] = float((aa * bp - ab * ap) / det);
}

int computeEdgeMapping(const Vector& e1, const Vector& e2, const Vector& f1, const Vector& f2, Matrix& out) {
  DVec n1 = scaledNormal(e1, e2);
  if (degenerate(e1, e2, n1)) return 0;
  DVec columns[3] = {toD(e1), toD(e2), n1}, inverseRows[3];
  double det;
  if (!invertColumns(columns, inverseRows, det)) return 0;
  DVec n2 = scaledNormal(f1, f2);
  if (degenerate(f1, f2, n2)) return 0;
  // out = [f1 f2 n2] * inverse
  DVec target[3] = {toD(f1), toD(f2), n2};
  Matrix result;
  for (int col = 0; col < 3; col++) {
    DVec c = {0, 0, 0};
    // column `col` of the product: sum over k of target[k] * inverse[k][col]
    double coef[3];
    for (int k = 0; k < 3; k++) coef[k] = col == 0 ? inverseRows[k].x : col == 1 ? inverseRows[k].y : inverseRows[k].z;
    for (int k = 0; k < 3; k++) {
      c.x += target[k].x * coef[k];
      c.y += target[k].y * coef[k];
      c.z += target[k].z * coef[k];
    }
    result.f[col] = Vector(float(c.x), float(c.y), float(c.z));
  }
  out = result;
  return 1;
}

}  // namespace TUtils
