/*
 * Sets up disk and streak states and tests rays against spheres, disks and streaks. Disks and
 * streaks share one path: planeHit finds the distance from the offset that make stored, the point
 * there is checked against the outline, and inSpan checks the distance against the ray's interval.
 * Spheres solve a quadratic in double instead. A miss leaves the outputs untouched.
 */
#include "geometry/particles/ParticleShapes.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

Vector narrowed(const double origin[3]) { return Vector(float(origin[0]), float(origin[1]), float(origin[2])); }

// origin.n in double, rounded to float, plus the plane offset.
float planeDistance(const double origin[3], const Vector& n, float offset) {
  const double d = origin[0] * double(n.x) + origin[1] * double(n.y) + origin[2] * double(n.z);
  return float(d) + offset;
}

// The distance to the plane along dir, or false when the ray runs parallel.
bool planeHit(const double origin[3], const Vector& dir, const Vector& n, float offset, float& t) {
  const float g = float(dotd(dir, n));
  if (g == 0) return false;
  // With normal (0,0,1), offset -5, origin z 2 and direction z 1, the plane distance is -3 and t
  // is 3. A zero normal never gets here, since g is then 0; that is how resting streaks miss.
  t = -planeDistance(origin, n, offset) / g;
  return true;
}

// Both ends of the interval are exclusive, but a hit exactly at the nearest distance still counts.
bool inSpan(float t, const ParticleRaySpan& span) {
  return span.tmin < t && t < span.tmax && double(t) <= span.nearest;
}

}  // namespace

Vector normalizeIfLong(const Vector& v) {
  const float len = v.length();
  return len >= 1e-6f ? v / len : v;
}

float planeOffset(const Vector& p, const Vector& n) { return float(-dotd(p, n)); }

DiskState DiskState::make(const Vector& centre, const Vector& facing, float radius) {
  DiskState s;
  s.centre = centre;
  s.normal = normalizeIfLong(facing);
  s.offset = planeOffset(centre, s.normal);
  s.radiusSqr = radius * radius;
  return s;
}

StreakState StreakState::make(const Vector& start, const Vector& dir, float length, const Vector& view,
                              float halfWidth) {
  StreakState s;
  s.start = start;
  // The start is set before this return, so a resting streak still knows its particle's position.
  if (dir.lengthSqr() < 1e-12f) return s;
  const Vector v = normalizeIfLong(view);
  s.dir = normalizeIfLong(dir);
  // Side comes first, as the normal is built from it. Direction (1,0,0) and view (0,0,1) give side
  // (0,-1,0) and normal (0,0,1), facing the camera.
  s.side = normalizeIfLong(crossf(s.dir, v));
  s.normal = normalizeIfLong(crossf(s.side, s.dir));
  s.offset = planeOffset(start, s.normal);
  s.length = length;
  s.halfWidth = halfWidth;
  return s;
}

bool hitSphere(const SphereState& s, const double origin[3], const Vector& dir, const ParticleRaySpan& span,
               bool nearEqualMisses, double& distance) {
  const Vector o = narrowed(origin) - s.centre;
  const double a = dotd(dir, dir);
  if (!(a > 0)) return false;
  const double b = 2 * dotd(o, dir);
  const double c = dotd(o, o) - double(s.radius) * double(s.radius);
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return false;
  const double root = std::sqrt(disc);
  const double r1 = (root - b) / (2 * a), r2 = -(b + root) / (2 * a);
  const double nearT = std::min(r1, r2), farT = std::max(r1, r2);
  if (nearT >= span.tmax || farT <= span.tmin) return false;
  if (nearT > span.nearest || (nearEqualMisses && nearT == span.nearest)) return false;
  // A unit ray towards a sphere of radius 1 whose centre is 5 away has roots 4 and 6; with tmin 5
  // the near one is dropped and 6 is taken. The far root has not yet been held against tmax and
  // nearest, hence the test that follows.
  const double t = nearT >= span.tmin ? nearT : farT;
  if (!(t < span.tmax) || t > span.nearest) return false;
  distance = t;
  return true;
}

bool hitDisk(const DiskState& s, const double origin[3], const Vector& dir, const ParticleRaySpan& span,
             double& distance) {
  float t;
  if (!planeHit(origin, dir, s.normal, s.offset, t)) return false;
  const Vector q = narrowed(origin) + dir * t - s.centre;
  if (q.lengthSqr() > s.radiusSqr || !inSpan(t, span)) return false;
  distance = t;
  return true;
}

bool hitStreak(const StreakState& s, const double origin[3], const Vector& dir, const ParticleRaySpan& span,
               double& distance, float& along) {
  float t;
  if (!planeHit(origin, dir, s.normal, s.offset, t)) return false;
  const Vector q = narrowed(origin) + dir * t - s.start;
  // The hit point in the streak's own axes: with length 4 and half-width 0.5, a = 1 and across =
  // 0.3 is a hit, a quarter of the way along.
  const float a = dotf(s.dir, q), across = dotf(s.side, q);
  if (!(a >= 0 && a <= s.length) || !(across >= -s.halfWidth && across <= s.halfWidth)) return false;
  if (!inSpan(t, span)) return false;
  distance = t;
  along = s.length > 0 ? a / s.length : 0.0f;
  return true;
}

}  // namespace TUtils
