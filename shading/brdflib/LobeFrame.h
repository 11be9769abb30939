// The lobe frame every BSDF of the library builds about an axis: u and v
// from the axis crossed with a fixed vector (a second fixed vector when the
// axis lies along the first), w the axis itself.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

struct LobeFrame {
  Vector u, v, w;

  LobeFrame() = default;
  explicit LobeFrame(const Vector& n) { build(n); }

  void build(const Vector& n) {
    const Vector a(0.643782f, 0.98432f, 0.324632f);
    const Vector b(0.432902f, 0.43223f, 0.908953f);
    Vector c = crossf(n, a);
    if (c.lengthSqr() < 1e-12f) c = crossf(n, b);
    u = normalize(c);
    v = normalize(crossf(n, u));
    w = n;
  }
  // u cos(phi) sin(theta) + v sin(phi) sin(theta) + w cos(theta).
  Vector direction(float cosTheta, float phi) const {
    const float s = std::sqrt(std::fmax(0.0f, 1 - cosTheta * cosTheta));
    return u * (std::cos(phi) * s) + v * (std::sin(phi) * s) + w * cosTheta;
  }
};

// The lobe frame of n as a matrix: columns u, v and n.
inline Matrix makeNormalFrame(const Vector& n) {
  const LobeFrame f(n);
  return Matrix(f.u, f.v, f.w);
}

// The tangents u and v of the lobe frame of n.
inline void computeTangentVectors(const Vector& n, Vector& u, Vector& v) {
  const LobeFrame f(n);
  u = f.u;
  v = f.v;
}

}  // namespace TUtils
