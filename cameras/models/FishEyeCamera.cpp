/*
 * Traces an eye ray to a unit sphere, bends it at the near hit and maps the result through the
 * stored frame. The constructor and both frame setters keep right and direction negated, and
 * getRay relies on this to send the bent rays forward. Intermediate work is in double precision
 * and narrows to single when mapped to the world.
 */
#include "cameras/models/FishEyeCamera.h"

#include "framework/base/MathConstants.h"

#include <cmath>

namespace TUtils {

FishEyeCamera::FishEyeCamera() {
  right = Vector(-1, 0, 0);
  direction = Vector(0, -1, 0);
}

void FishEyeCamera::setLookAt(const Vector& eye, const Vector& target, const Vector& upDir) {
  position = TracePoint(eye);
  // Reversed on purpose: the negated direction also negates right, and the two signs cancel in up.
  direction = normalize(eye - target);
  right = normalize(crossf(direction, upDir));
  up = normalize(crossf(right, direction));
}

void FishEyeCamera::setFrame(const Vector& p, const Vector& dir, const Vector& upDir, const Vector& rightDir) {
  position = TracePoint(p);
  direction = -dir;
  right = -rightDir;
  up = upDir;
}

namespace {
// Double-precision vectors: far from the ball (d in the thousands) the
// intersection's discriminant is a small difference of large terms.
struct V3 {
  double x, y, z;
  V3 operator+(const V3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  V3 operator-(const V3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  V3 operator*(double s) const { return {x * s, y * s, z * s}; }
  Vector single() const { return Vector(float(x), float(y), float(z)); }
};
double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

bool FishEyeCamera::getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) {
  // The square root spreads lens samples evenly over the disc's area; with lensRadius 0 the eye
  // stays at the local origin.
  const double er = lensRadius * std::sqrt(double(lu));
  const V3 e{er * std::cos(twoPi * lv), 0, er * std::sin(twoPi * lv)};
  const V3 d{-(x - cx) * sx, 1, -(y - cy) * sy};
  const V3 C{centre.x, centre.y, centre.z};
  const V3 q = e - C;
  const double A = dot(d, d), B = dot(q, d), Cq = dot(q, q) - 1;
  if (Cq < 0) return false;  // the eye inside the sphere
  const double disc = B * B - A * Cq;
  // Since dn below equals -sqrt(disc), this limit also keeps the derivatives from dividing by a
  // value near zero.
  if (disc < 1e-6) return false;  // beyond the sphere's outline
  // The smaller root is the near hit. For the central pixel with d = 2 and k = 1: A = 1, B = -2,
  // Cq = 3, so disc = 1, t = 1, n = (0, -1, 0) and r = (0, -1, 0), back towards the eye.
  const double t = (-B - std::sqrt(disc)) / A;
  const V3 S = e + d * t;
  const V3 n = S - C;
  const double dn = dot(d, n);
  const V3 r = d * curve - n * (2 * dn * (2 - curve));
  ray.dir = normalize(local(r.single()));
  // The offset is taken from the sphere's centre, which places that centre at P; y and z swap
  // because offsetPoint expects right, up, view.
  ray.p = offsetPoint(float(n.x), float(n.z), float(n.y));
  if (derivatives) {
    auto differentiate = [&](const V3& dd, Vector& dOrigin, Vector& dDir) {
      // The hit must stay on the sphere as the pixel moves, so dS . n = 0; solving that for the
      // change in t gives this.
      const double dt = -t * dot(dd, n) / dn;
      const V3 dS = dd * t + d * dt;
      const V3 dr = dd * curve - (dS * dn + n * (dot(dd, n) + dot(d, dS))) * (2 * (2 - curve));
      const double len = std::sqrt(dot(r, r));
      const V3 du = (dr * len - r * (dot(r, dr) / len)) * (1 / (len * len));  // of r / |r|
      dOrigin = local(dS.single());
      dDir = local(du.single());
    };
    differentiate(V3{-sx, 0, 0}, derivatives->dPdx, derivatives->dDdx);
    differentiate(V3{0, 0, -sy}, derivatives->dPdy, derivatives->dDdy);
  }
  return true;
}

}  // namespace TUtils
