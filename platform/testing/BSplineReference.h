// A reference B-spline evaluator for tests: the basis functions by the
// Cox-de Boor recursion (0/0 taken as 0), written apart from any de Boor
// code, so that curves and tensor-product surfaces in homogeneous form can
// be checked against the plain sum of basis functions times control points.
#pragma once
#include <array>
#include <vector>

namespace TUtils::BSplineReference {

using Point4 = std::array<double, 4>;  // (x·w, y·w, z·w, w)

// The span i in [p, n] with knots[i] <= t < knots[i + 1] (the last non-empty
// one at the end of the valid domain and beyond it, the first before it).
inline int span(const std::vector<double>& knots, int p, int n, double t) {
  int best = p;
  for (int i = p; i <= n; i++)
    if (knots[size_t(i)] <= t && knots[size_t(i)] < knots[size_t(i) + 1]) best = i;
  return best;
}

// N_{i,p}(t) for i = 0 .. n, by the recursion from the degree-0 functions
// (1 on the one span `s` only) up, level by level.
inline std::vector<double> basis(const std::vector<double>& k, int p, int n, int s, double t) {
  const int m = n + p + 1;
  std::vector<double> N(size_t(m), 0.0);
  N[size_t(s)] = 1;
  for (int r = 1; r <= p; r++)
    for (int i = 0; i + r < m; i++) {
      double left = 0, right = 0;
      const double d1 = k[size_t(i + r)] - k[size_t(i)], d2 = k[size_t(i + r + 1)] - k[size_t(i + 1)];
      if (d1 > 0) left = (t - k[size_t(i)]) / d1 * N[size_t(i)];
      if (d2 > 0) right = (k[size_t(i + r + 1)] - t) / d2 * N[size_t(i + 1)];
      N[size_t(i)] = left + right;  // N[i + 1] is still of level r - 1
    }
  N.resize(size_t(n) + 1);
  return N;
}

// The curve sum over points[0 .. n] of degree p.
inline Point4 curvePoint(const std::vector<Point4>& points, const std::vector<double>& knots, int p, double t) {
  const int n = int(points.size()) - 1;
  const std::vector<double> N = basis(knots, p, n, span(knots, p, n, t), t);
  Point4 r{0, 0, 0, 0};
  for (int i = 0; i <= n; i++) {
    for (int c = 0; c < 4; c++) r[size_t(c)] += N[size_t(i)] * points[size_t(i)][size_t(c)];
  }
  return r;
}

// The surface sum over grid[i][j] (i along u of degree p, j along v of degree q).
inline Point4 surfacePoint(const std::vector<std::vector<Point4>>& grid, const std::vector<double>& uKnots, int p,
                           const std::vector<double>& vKnots, int q, double u, double v) {
  const int nU = int(grid.size()) - 1, nV = int(grid[0].size()) - 1;
  const std::vector<double> Nu = basis(uKnots, p, nU, span(uKnots, p, nU, u), u);
  const std::vector<double> Nv = basis(vKnots, q, nV, span(vKnots, q, nV, v), v);
  Point4 r{0, 0, 0, 0};
  for (int i = 0; i <= nU; i++) {
    for (int j = 0; j <= nV; j++) {
      const double b = Nu[size_t(i)] * Nv[size_t(j)];
      for (int c = 0; c < 4; c++) r[size_t(c)] += b * grid[size_t(i)][size_t(j)][size_t(c)];
    }
  }
  return r;
}

}  // namespace TUtils::BSplineReference
