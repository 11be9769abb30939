#include "shading/materials/brdfsampled/HalfVectorWarp.h"

#include "framework/base/MathConstants.h"
#include "shading/materials/brdfsampled/MeasuredBRDFTable.h"

#include <cmath>

namespace TUtils {

namespace {

constexpr double minCosLH = 1e-8;
constexpr float poleCos = 0.999999f;

// The frame in which v measures the half vector's azimuth: e1 along V's
// azimuth, e2 = e1 x z; x and y at the pole.
void relativeFrame(const Vector& view, bool pole, Vector& e1, Vector& e2) {
  if (pole) {
    e1 = Vector(1, 0, 0);
    e2 = Vector(0, 1, 0);
    return;
  }
  const float s = std::sqrt(view.x * view.x + view.y * view.y);
  e1 = Vector(view.x, view.y, 0) / s;
  e2 = Vector(view.y, -view.x, 0) / s;
}

// (n + 1) cos^n(thetaH) * 0.25 / (L . H), the quotient in double.
float jacobian(float exponent, float cosPowN, double lh) {
  if (lh < minCosLH) return 0;
  return float(double((exponent + 1) * cosPowN) * (0.25 / lh));
}

float maxComponent(const Color& c) { return std::fmax(c.r, std::fmax(c.g, c.b)); }

bool finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// The reflection of d about the unit vector h: 2 (d . h) h - d, the dot
// product in double and the factor rounded to float.
Vector reflect(const Vector& d, const Vector& h) { return -d - h * float(2 * dotd(-d, h)); }

}  // namespace

float HalfVectorWarp::warp(const Vector& view, const Vector& light, WarpedCoords& out) const {
  out.cv = view.z;
  out.av = azimuth01(view.y, view.x);
  const Vector sum = view + light;
  const Vector h = sum / sum.length();
  out.u = ::powf(h.z, exponent + 1);
  Vector e1, e2;
  relativeFrame(view, view.z > poleCos, e1, e2);
  out.v = azimuth01(dotf(e2, h), dotf(e1, h));
  return jacobian(exponent, ::powf(h.z, exponent), dotd(light, h));
}

WarpedPair HalfVectorWarp::unwarp(const WarpedCoords& w) const {
  WarpedPair p;
  float s, c;
  ::sincosf(twoPi * w.av, &s, &c);
  const float sinV = std::sqrt(1 - w.cv * w.cv);
  p.view = Vector(sinV * c, sinV * s, w.cv);
  Vector e1, e2;
  relativeFrame(p.view, w.cv >= poleCos, e1, e2);
  const float cosH = ::powf(w.u, 1 / (exponent + 1));
  const float sinH = std::sqrt(1 - cosH * cosH);
  ::sincosf(twoPi * w.v, &s, &c);
  p.half = e1 * (sinH * c) + e2 * (sinH * s) + Vector(0, 0, cosH);
  p.light = reflect(p.view, p.half);
  p.jacobian = jacobian(exponent, ::powf(w.u, exponent / (exponent + 1)), dotd(p.light, p.half));
  return p;
}

WarpedValue HalfVectorWarp::value(const WarpedCoords& w) const {
  WarpedValue r;
  r.pair = unwarp(w);
  if (r.pair.light.z < 0 || w.cv < 0 || !(r.pair.jacobian > 0)) return r;
  const float j = r.pair.jacobian;
  const Color f = table ? table->eval(r.pair.light, r.pair.view) : Color();
  const Color q(f.r / j, f.g / j, f.b / j);
  if (!finite(q)) return r;
  r.value = q;
  r.valid = true;
  return r;
}

void HalfVectorWarp::fitExponent() {
  constexpr int samples = 200;
  constexpr int maxSteps = 15;
  const float spread = std::sin(float(M_PI / 4));
  const Vector view(0, 0, 1);
  float cosines[samples];
  auto measure = [&](int i) {
    const float c = cosines[i];
    const Vector h(std::sqrt(1 - c * c), 0, c);
    return table ? maxComponent(table->eval(reflect(view, h), view)) : 0.0f;
  };
  float fMax = 0;
  for (int i = samples - 1; i >= 0; i--) {
    cosines[i] = 1 - (float(i) + 0.5f) / float(samples) * spread;
    fMax = std::fmax(fMax, measure(i));
  }
  exponent = 20;
  // Data that is zero (or not finite) everywhere has no falloff to fit.
  if (!(fMax > 0) || !std::isfinite(fMax)) return;
  // Newton's steps can run away from a broad lobe (to exponents whose
  // powers underflow, a black BRDF): the exponent kept is the step of the
  // smallest squared error, the start included.
  float best = exponent;
  double bestError = HUGE_VAL;
  for (int step = 0; step <= maxSteps; step++) {
    double gradient = 0, curvature = 0, error = 0;
    for (int i = samples - 1; i >= 0; i--) {
      const float c = cosines[i];
      const float p = ::powf(c, exponent - 1);
      const float lambda = ::logf(c);
      const double e = double(p) - double(measure(i) / fMax);
      const double g = double(p) * lambda;
      gradient += 2 * e * g;
      curvature += 2 * g * (e * lambda + g);
      error += e * e;
    }
    if (error < bestError) {
      bestError = error;
      best = exponent;
    }
    if (step == maxSteps || std::fabs(float(curvature)) < 1e-12f) break;
    const float next = float(double(exponent) - gradient / curvature);
    if (!std::isfinite(next)) break;
    exponent = next;
  }
  exponent = best;
}

}  // namespace TUtils
