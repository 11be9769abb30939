// The grain curve of the Softimage-style wood: K(u), a tabulated standard
// normal distribution function over u in [-1, 1] (the table's 37 entries are
// Phi(i / 10), i = 0 .. 36, to four decimals, so K(u) = Phi(3.6 u) up to that
// rounding and the linear interpolation). Odd about (0, 0.5): K(-u) = 1 -
// K(u); beyond |u| = 1 it holds the last entry. A fixed table rather than an
// evaluation of Phi, as the wood looks it up once per shading point.
//
// Threads: pure functions of their arguments and a constant table.
#pragma once

namespace TUtils {

inline constexpr int woodGrainCurveSize = 37;
inline constexpr float woodGrainCurve[woodGrainCurveSize] = {
    0.5000f, 0.5398f, 0.5793f, 0.6179f, 0.6554f, 0.6915f, 0.7257f, 0.7580f, 0.7881f, 0.8159f,
    0.8413f, 0.8643f, 0.8849f, 0.9032f, 0.9192f, 0.9332f, 0.9452f, 0.9554f, 0.9641f, 0.9713f,
    0.9772f, 0.9821f, 0.9861f, 0.9893f, 0.9918f, 0.9938f, 0.9953f, 0.9965f, 0.9974f, 0.9981f,
    0.9987f, 0.9990f, 0.9993f, 0.9995f, 0.9997f, 0.9998f, 0.9998f};

// The table at v in [0, 1]: linear between entries floor(36 v) and the next.
inline float woodGrainHalfCurve(double v) {
  constexpr int last = woodGrainCurveSize - 1;
  if (v >= 1) return woodGrainCurve[last];
  if (!(v > 0)) return woodGrainCurve[0];
  const double x = last * v;
  const int i = int(x);
  const double f = x - i;
  return float(woodGrainCurve[i] + (woodGrainCurve[i + 1] - woodGrainCurve[i]) * f);
}

// K(u) for any u.
inline float woodGrainK(double u) {
  if (u >= 0) return woodGrainHalfCurve(u < 1 ? u : 1);
  return 1.0f - woodGrainHalfCurve(-u < 1 ? -u : 1);
}

}  // namespace TUtils
