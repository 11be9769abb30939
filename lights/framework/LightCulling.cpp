#include "lights/framework/LightCulling.h"

#include "framework/base/MathConstants.h"
#include "lights/framework/TeskLight.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float onPlane = 1e-5f;
constexpr float unbounded = 1e18f;

float sideOf(const Plane& p, const Vector& a) { return dotf(p.normal(), a) + p.d; }

float angleBetween(const Vector& a, const Vector& b) { return std::acos(std::clamp(dotf(a, b), -1.0f, 1.0f)); }

}  // namespace

void AcceleratedSpotLightInterface::getBoundingPlanes(Table<Plane>& planes) {
  Vector a, w;
  float theta;
  getCone(a, w, theta);
  if (std::fabs(theta - pi) < 0.001f) {
    // A half-space: the plane through the apex facing along the axis.
    planes.append(Plane{w.x, w.y, w.z, -dotf(w, a)});
    return;
  }
  // A hexagonal pyramid around the cone: the hexagon's circumradius around
  // the circle of radius tan(theta / 2) at unit distance.
  const float r = std::tan(theta / 2) / std::cos(pi / 6);
  const LightFrame f = LightFrame::around(w);
  const Vector inside = a + w;
  auto corner = [&](int i) {
    const float t = float(i) * pi / 3;
    return a + w + (f.u * std::cos(t) + f.v * std::sin(t)) * r;
  };
  for (int i = 0; i < 6; i++) {
    const Vector n = normalize(crossf(corner(i) - a, corner(i + 1) - a));
    Plane p{n.x, n.y, n.z, -dotf(n, a)};
    if (sideOf(p, inside) < 0) p = Plane{-n.x, -n.y, -n.z, -p.d};
    planes.append(p);
  }
}

int AcceleratedSpotLightInterface::planeSide(const Plane& plane) {
  Vector a, w;
  float theta;
  getCone(a, w, theta);
  const float s = sideOf(plane, a);
  if (std::fabs(s) < onPlane) return 0;
  const Vector n = plane.normal();
  if (s > 0) return angleBetween(n, w) + theta / 2 <= pi / 2 ? 1 : 0;
  return angleBetween(-n, w) + theta / 2 <= pi / 2 ? -1 : 0;
}

void AcceleratedSpotLightInterface::getDistanceRange(float range[2], const Plane& plane) {
  Vector a, w;
  float theta;
  getCone(a, w, theta);
  const float s = sideOf(plane, a);
  const Vector n = plane.normal();
  range[0] = 0;
  range[1] = unbounded;
  if (std::fabs(s) < onPlane) return;
  if (s > 0) {
    const float phi = angleBetween(-n, w) + theta / 2;
    if (phi < pi / 2) range[1] = s / std::cos(phi);
    return;
  }
  // With the plane's normal inside the cone (phi <= 0) the nearest point is
  // straight along the normal.
  const float phi = angleBetween(n, w) - theta / 2;
  if (phi < pi / 2) {
    range[0] = -s / std::cos(std::max(0.0f, phi));
  } else {
    range[1] = 0;
  }
}

}  // namespace TUtils
