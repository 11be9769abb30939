// Reference integrals for tests: composite four-point Gauss-Legendre rules,
// exact for cubics on each piece, over an interval, a disc (polar, so that a
// radial integrand with a cut-off at the rim converges fast) and a rectangle.
#pragma once
#include <cmath>
#include <functional>

namespace TUtils::Quadrature {

// The integral of f over [a, b] in `pieces` equal pieces.
inline double interval(const std::function<double(double)>& f, double a, double b, int pieces = 64) {
  static const double x[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
  static const double w[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
  const double h = (b - a) / pieces;
  double sum = 0;
  for (int i = 0; i < pieces; i++)
    for (int k = 0; k < 4; k++) sum += w[k] * f(a + (i + 0.5 + 0.5 * x[k]) * h);
  return sum * 0.5 * h;
}

// The integral of f(x, y) over the disc of radius r about the origin.
inline double disc(const std::function<double(double, double)>& f, double r, int pieces = 64) {
  return interval(
      [&](double rho) {
        return rho * interval([&](double t) { return f(rho * std::cos(t), rho * std::sin(t)); }, 0, 2 * M_PI, 8);
      },
      0, r, pieces);
}

// The integral of f(x, y) over [x0, x1] x [y0, y1].
inline double rectangle(const std::function<double(double, double)>& f, double x0, double x1, double y0, double y1,
                        int pieces = 64) {
  return interval([&](double x) { return interval([&](double y) { return f(x, y); }, y0, y1, pieces); }, x0, x1,
                  pieces);
}

}  // namespace TUtils::Quadrature
