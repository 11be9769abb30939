/*
 * Writes a camera placement into frame data, builds samplers from it, and measures angles and
 * distances in double precision. setView has to run before makeSampler, whose frameBegin reads the
 * frame.
 */
#include "cameras/samplers/tests/CameraTestSupport.h"

#include <algorithm>
#include <cmath>

namespace cameratest {

void setView(TeskFrameData& f, const Vector& eye, const Vector& view, const Vector& up, int W, int H, float fov) {
  // The view and up directions must not be parallel, or their cross product is zero and has no
  // direction to normalise.
  const Vector v = normalize(view);
  const Vector r = normalize(crossf(v, up));
  const Vector u = crossf(r, v);
  f.camToWorld = TraceTransform(Matrix(r, u, -v), TracePoint(eye));
  f.output.imgWidth = W;
  f.output.imgHeight = H;
  f.fov = fov;
}

std::unique_ptr<CameraSampler> makeSampler(TeskRenderer& r, int type, int orthographic) {
  std::unique_ptr<CameraSampler> s(createCameraSampler(type, orthographic, nullptr));
  s->frameBegin(&r);
  return s;
}

double angleBetween(const Vector& a, const Vector& b) {
  // atan2 of the cross and dot products: exact near 0 and pi, where acos is not.
  const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
  return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz);
}

double distanceToRay(const TraceRay& ray, const Vector& p) {
  const double q[3] = {p.x - ray.p.x, p.y - ray.p.y, p.z - ray.p.z};
  const double d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
  // The distance is |q x d| / |d|, so the ray's direction need not be of unit length, but it must
  // not be zero.
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double c[3] = {q[1] * d[2] - q[2] * d[1], q[2] * d[0] - q[0] * d[2], q[0] * d[1] - q[1] * d[0]};
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / len;
}

}  // namespace cameratest
