/*
 * Converts between a grid triangle's number, its corner points and its uvw at level L. Rows and
 * columns count from 1 inside, while point and triangle numbers count from 0. The two corner
 * functions fix the corner order of even and odd triangles; the vertex and uvw functions read it
 * from them, and the locate functions return weights in that same order, so a change to the order
 * must reach them all.
 */
#include "geometry/smoothedmesh/GridNumbering.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Grid rows and columns count from 1.
void triCorners(int t, int rc[3][2]) {
  // Row r holds 2r - 1 triangles and starts at (r - 1)^2; the loops correct a rounded square root.
  // For t = 5, r is 3 and p is 1, giving the odd triangle with points 3, 7 and 4.
  int r = int(std::sqrt(double(t))) + 1;  // (r - 1)^2 <= t < r^2
  while ((r - 1) * (r - 1) > t) r--;
  while (r * r <= t) r++;
  const int p = t - (r - 1) * (r - 1), k = p / 2 + 1;
  const int even[3][2] = {{r, k}, {r + 1, k}, {r + 1, k + 1}};
  const int odd[3][2] = {{r, k}, {r + 1, k + 1}, {r, k + 1}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) rc[i][j] = p % 2 == 0 ? even[i][j] : odd[i][j];
}

void quadCorners(int L, int t, int rc[3][2]) {
  const int d = 1 << L, q = t / 2, r = q / d + 1, c = q % d + 1;
  const int even[3][2] = {{r, c}, {r + 1, c}, {r, c + 1}};
  const int odd[3][2] = {{r + 1, c + 1}, {r, c + 1}, {r + 1, c}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++) rc[i][j] = t % 2 == 0 ? even[i][j] : odd[i][j];
}

// floor(x) within [1, hi].
int cell(float x, int hi) {
  // The negated test also sends NaN to cell 1, before the conversion to int.
  if (!(x >= 1)) return 1;
  return std::min(int(std::floor(x)), hi);
}

}  // namespace

int subdivExponent(int count) {
  int j = 0;
  while (j < 30 && (1 << j) < count) j++;
  return j;
}

void triTriangleVertices(int L, int t, int out[3]) {
  (void)L;
  int rc[3][2];
  triCorners(t, rc);
  for (int i = 0; i < 3; i++) out[i] = rc[i][0] * (rc[i][0] - 1) / 2 + rc[i][1] - 1;
}

void quadTriangleVertices(int L, int t, int out[3]) {
  int rc[3][2];
  quadCorners(L, t, rc);
  const int s = (1 << L) + 1;
  for (int i = 0; i < 3; i++) out[i] = (rc[i][0] - 1) * s + rc[i][1] - 1;
}

void triTriangleUVW(int L, int t, Vector out[3]) {
  int rc[3][2];
  triCorners(t, rc);
  const float d = float(1 << L);
  for (int i = 0; i < 3; i++) {
    const int R = rc[i][0], C = rc[i][1];
    out[i] = Vector(1 - float(R - 1) / d, float(R - C) / d, float(C - 1) / d);
  }
}

void quadTriangleUVW(int L, int t, Vector out[3]) {
  int rc[3][2];
  quadCorners(L, t, rc);
  const float d = float(1 << L);
  for (int i = 0; i < 3; i++) out[i] = Vector(0, float(rc[i][0] - 1) / d, float(rc[i][1] - 1) / d);
}

void triLocate(int L, const Vector& uvw, int& t, float weights[3]) {
  const int d = 1 << L;
  const float R = (1 - uvw.x) * float(d) + 1, C = uvw.z * float(d) + 1;
  const int r = cell(R, d), k = cell(C, r);
  const float fr = R - float(r);
  float fc = C - float(k);
  // Without the clamp, fc rounded above fr would step t to r * r, the first triangle of the next
  // row.
  if (k == r) fc = std::min(fr, fc);  // the row's last cell has one triangle
  t = (r - 1) * (r - 1) + 2 * (k - 1);
  if (fr < fc) {
    t++;
    weights[0] = 1 - fc, weights[1] = fr, weights[2] = fc - fr;
  } else {
    weights[0] = 1 - fr, weights[1] = fr - fc, weights[2] = fc;
  }
}

void quadLocate(int L, const Vector& uvw, int& t, float weights[3]) {
  const int d = 1 << L;
  const float R = uvw.y * float(d) + 1, C = uvw.z * float(d) + 1;
  const int r = cell(R, d), c = cell(C, d);
  t = 2 * ((r - 1) * d + c - 1);
  const float fr = R - float(r), fc = C - float(c);
  if (fr + fc > 1) {
    t++;
    weights[0] = fr + fc - 1, weights[1] = 1 - fr, weights[2] = 1 - fc;
  } else {
    weights[0] = 1 - fr - fc, weights[1] = fr, weights[2] = fc;
  }
}

}  // namespace TUtils
