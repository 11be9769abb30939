// The lobe frame every BSDF of the library builds about an axis: u and v
// from the axis crossed with a fixed vector (a second fixed vector when the
// axis lies along the first), w the axis itself.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

// The fixed vectors the frame's first tangent is crossed from: the axis
// crossed with the first, or with the second when the axis lies within
// 1e-6 of the first's direction (a squared cross product below 1e-12).
constexpr float lobeFrameAxisA[3] = {0.64378202f, 0.98431998f, 0.32463199f};
constexpr float lobeFrameAxisB[3] = {0.43290201f, 0.43223000f, 0.90895301f};
constexpr float lobeFrameParallelSqr = 1e-12f;

struct LobeFrame {
  Vector u, v, w;

  LobeFrame() = default;
  explicit LobeFrame(const Vector& n) { build(n); }

  void build(const Vector& n) {
    Vector c = crossf(n, Vector(lobeFrameAxisA[0], lobeFrameAxisA[1], lobeFrameAxisA[2]));
    if (c.lengthSqr() < lobeFrameParallelSqr) c = crossf(n, Vector(lobeFrameAxisB[0], lobeFrameAxisB[1], lobeFrameAxisB[2]));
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

// The tangents u and v of the lobe frame of the unit normal n: u the
// normalized n x A (n x B when n lies along A), v the normalized n x u.
inline void computeTangentVectors(const Vector& n, Vector& u, Vector& v) {
  const LobeFrame f(n);
  u = f.u;
  v = f.v;
}

}  // namespace TUtils
