/*
 * Holds what the projections share: building the frame, looping over a bundle, and measuring or
 * offsetting along the frame's axes. The bundle loop calls the virtual getRay, so a model that
 * supplies only the single-ray form also serves bundles.
 */
#include "cameras/models/Camera.h"

namespace TUtils {

Vector unitDerivative(const Vector& D, const Vector& d) {
  float len;
  const Vector unitD = normalize(D, len);
  return unitDerivative(D, len, unitD, d);
}

bool Camera::getRays(CameraRayBundle& bundle, const double* xs, const double* ys, const float* lus,
                     const float* lvs, bool* succeeded, bool withDerivatives) {
  bundle.fromCamera = 1;
  bool all = true;
  // Entries past maxRays are left untouched, succeeded included; an empty bundle returns true.
  for (int i = 0; i < bundle.count && i < CameraRayBundle::maxRays; i++) {
    TraceRay ray;
    RayDerivatives d;
    // A failure does not end the loop and its slot is still filled, so succeeded[i] must be
    // consulted before using a ray.
    const bool ok = getRay(xs[i], ys[i], lus[i], lvs[i], ray, withDerivatives ? &d : nullptr);
    bundle.origin[0][i] = float(ray.p.x);
    bundle.origin[1][i] = float(ray.p.y);
    bundle.origin[2][i] = float(ray.p.z);
    for (int a = 0; a < 3; a++) bundle.direction[a][i] = ray.dir[a];
    if (withDerivatives) bundle.derivatives[i] = d;
    succeeded[i] = ok;
    all = all && ok;
  }
  return all;
}

void Camera::setLookAt(const Vector& eye, const Vector& target, const Vector& upDir) {
  position = TracePoint(eye);
  direction = normalize(target - eye);
  // Right must come before up, which is derived from it. upDir need only be roughly upward, but
  // one parallel to the view gives a zero cross product.
  right = normalize(crossf(direction, upDir));
  up = normalize(crossf(right, direction));
}

// Stores the vectors as given, so the caller must pass perpendicular unit vectors.
void Camera::setFrame(const Vector& p, const Vector& dir, const Vector& upDir, const Vector& rightDir) {
  position = TracePoint(p);
  direction = dir;
  up = upDir;
  right = rightDir;
}

void Camera::setClipping(bool on, float near, float far) {
  clipping = on;
  clipNear = near;
  clipFar = far;
}

double Camera::viewDepth(const Vector& point) const {
  const Vector q(point.x - float(position.x), point.y - float(position.y), point.z - float(position.z));
  // The result is signed: points behind the camera get a negative depth.
  return dotd(q, direction);
}

TracePoint Camera::offsetPoint(float a, float b, float c) const {
  const Vector ra = right * a, ub = up * b, vc = direction * c;
  return TracePoint(position.x + double(ra.x) + ub.x + vc.x, position.y + double(ra.y) + ub.y + vc.y,
                    position.z + double(ra.z) + ub.z + vc.z);
}

}  // namespace TUtils
