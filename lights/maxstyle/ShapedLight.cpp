/*
 * Shapes light into a cone or a parallel beam, round or rectangular, for both shading and photons.
 * frameBegin must run first, since it derives the extents, cosines and pyramid triangles that the
 * other methods read. Shading goes through getAttenuation, which multiplies the beam factor into
 * the distance attenuation; photons go through emitPhoton, which draws an origin and direction
 * from sampleBeam and scales the power by its factors. The template parameter selects the geometry
 * at compile time, and points are tested in the light's local frame.
 */
#include "lights/maxstyle/ShapedLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The numbers a beam's densities and power factors are written with.
constexpr float piSingle = 3.1415927410125732f;
constexpr float twoPiSingle = 6.2831854820251465f;
constexpr float piSquared = 9.869605f;
constexpr float parallelPowerFactor = 0.5f * 1.4142135f;
constexpr float infiniteDensity = 1e18f;
// A parallel beam narrower than this is an infinite parallel light.
constexpr float noBeam = 1e-6f;
constexpr float minDirection = 1e-12f;
// Compared with the cross product of two unit corners, which is the sine of the angle between
// them, so nearly opposite corners fail as well as coinciding ones.
constexpr float minEdge = 1e-6f;

Vector offsetBetween(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

Vector localPointOf(const TraceTransform& inverse, const TracePoint& p) {
  return inverse.m * p.toVector() + inverse.offs.toVector();
}

// Vectors too short to normalise come back unchanged, so the result is not guaranteed to have
// length 1.
Vector unit(const Vector& v) {
  const float len = v.length();
  return len > minDirection ? v / len : v;
}

// Zero, negative and NaN inputs all give the ceiling, and a tiny positive x is capped to it.
float inverseOrInfinite(float x) { return x > 0 ? std::min(infiniteDensity, 1 / x) : infiniteDensity; }

// The angle between the planes through the origin and the edges (p, q) and (p, r).
float cornerAngle(const Vector& p, const Vector& q, const Vector& r) {
  const Vector n1 = unit(crossf(p, q)), n2 = unit(crossf(p, r));
  // Rounding can push the dot product slightly past 1, where acos would return NaN.
  return std::acos(std::clamp(dotf(n1, n2), -1.0f, 1.0f));
}

}  // namespace

bool SphericalTriangle::build(const Vector& a, const Vector& b, const Vector& c) {
  A = a, B = b, C = c;
  if (!(crossf(a, b).length() > minEdge && crossf(b, c).length() > minEdge && crossf(c, a).length() > minEdge))
    return false;
  alpha = cornerAngle(A, B, C);
  const float beta = cornerAngle(B, C, A), gamma = cornerAngle(C, A, B);
  // The solid angle is the excess of the three corner angles over pi. For one octant of the sphere
  // each angle is pi / 2, so the area is 3 * pi / 2 - pi = pi / 2, an eighth of 4 * pi.
  area = alpha + beta + gamma - piSingle;
  sinAlpha = std::sin(alpha);
  cosC = dotf(A, B);
  CperpA = unit(C - A * dotf(C, A));
  return area > 0;
}

// xi1 chooses a sub-triangle holding that share of the area, which fixes the point Chat on the
// side from A to C; xi2 then places the result on the arc from B to Chat. With xi1 = 0, q works
// out as 1 and Chat is A; with xi2 = 0, z is 1 and the result is B. Call it only after build has
// returned true.
Vector SphericalTriangle::sample(float xi1, float xi2) const {
  const float a = xi1 * area;
  const float s = std::sin(a - alpha), t = std::cos(a - alpha);
  const float u = t - std::cos(alpha), v = s + sinAlpha * cosC;
  const float den = (v * s + u * t) * sinAlpha;
  const float q = den != 0 ? std::clamp(((v * t - u * s) * std::cos(alpha) - v) / den, -1.0f, 1.0f) : 1.0f;
  const Vector Chat = A * q + CperpA * std::sqrt(std::max(0.0f, 1 - q * q));
  const float z = 1 - xi2 * (1 - dotf(Chat, B));
  const Vector w = Chat - B * dotf(Chat, B);
  const float wl = w.length();
  // Chat coincides with B here, so the arc has no direction to follow.
  if (!(wl > minDirection)) return B;
  return B * z + w * (std::sqrt(std::max(0.0f, 1 - z * z)) / wl);
}

template <int parallel>
void ShapedLight<parallel>::registerShapedLightParams(ParamBlock<ShapedLight> p) {
  using S = ShapedLight;
  AttenLight::registerAttenLightParams(p);
  p.Float("fallsize", 1.0f, "The entire spot cone, in radians").bind(&S::fallsize);
  p.Float("hotspot", 0.0f, "The hotspot").bind(&S::hotspot);
  p.Int("shape_type", 0, "The shape of the beam (0 - circular, 1 - rectangular)").bind(&S::shape_type);
  p.Float("rect_aspect", 1.0f, "Aspect for the rectangle shape").bind(&S::rect_aspect);
  p.Bool("overshoot", false, "true if the light is not limited in the beam").bind(&S::overshoot);
}

template <int parallel>
void ShapedLight<parallel>::frameBegin(TeskRenderer* r) {
  // The parameter evaluation in the base's set-up brings back the full angles.
  halfAngles = false;
  AttenLight::frameBegin(r);
  beamAxis = unit(transform.m.f[2]);
  pyramidOk = false;
  omega = 0;
  if constexpr (parallel == 0) {
    fallsize /= 2;
    hotspot /= 2;
    halfAngles = true;
    const float T = std::tan(fallsize);
    if (rectangular()) {
      // The aspect stretches X and shrinks Y by the same factor, keeping X * Y = T * T: with T = 1
      // and an aspect of 4, X is 2 and Y is 0.5.
      X = T * std::sqrt(rect_aspect);
      Y = X / rect_aspect;
      const Vector a = unit(Vector(-X, -Y, -1)), b = unit(Vector(X, -Y, -1)), c = unit(Vector(X, Y, -1)),
                   d = unit(Vector(-X, Y, -1));
      // The corners run round the rectangle, so the two triangles share the diagonal from a to c
      // and cover it without overlap.
      pyramidOk = triangles[0].build(a, b, c) && triangles[1].build(a, c, d);
      if (pyramidOk) omega = triangles[0].area + triangles[1].area;
      pyramidOk = pyramidOk && omega > 0;
    } else {
      X = Y = T;
    }
    cosFall = std::cos(fallsize);
    cosHot = std::cos(hotspot);
  } else {
    X = fallsize;
    Y = rectangular() ? fallsize / rect_aspect : fallsize;
    fall2 = fallsize * fallsize;
  }
}

template <int parallel>
float ShapedLight<parallel>::rectFactor(float ax, float ay) const {
  // NaN (a section of no size) counts as outside.
  if (!(ax <= 1 && ay <= 1)) return 0;
  // For the cone this is a ratio of half angles, for the parallel beam a ratio of radii.
  const float r = fallsize > 0 ? hotspot / fallsize : 1.0f;
  int bits = 0;
  // Since ax is at most 1, this branch implies r < 1 and the divisor is positive. With r = 0.5, ax
  // = 0.75 and ay = 0.8 become 0.5 and 0.6, and the corner fade is t = 0.5 * 0.4 = 0.2.
  if (ax > r) bits |= 1, ax = (ax - r) / (1 - r);
  if (ay > r) bits |= 2, ay = (ay - r) / (1 - r);
  if (!bits) return 1;
  const float t = bits == 1 ? 1 - ax : bits == 2 ? 1 - ay : (1 - ax) * (1 - ay);
  return smoothStep(t);
}

template <int parallel>
float ShapedLight<parallel>::beamFactor(const TracePoint& p, double time) const {
  if constexpr (parallel == 0) {
    // The vector runs from the point to the light, so a point lit down the local -z axis has a
    // positive v.z. Being a difference of positions, it needs only the rotation.
    Vector v = inverseAt(time).m * offsetBetween(positionAt(time), p);
    if (v.z < 0) return 0;
    v = unit(v);
    if (overshoot) return 1;
    if (rectangular()) {
      if (!pyramidOk) return 0;
      return rectFactor(std::fabs(v.x / v.z / X), std::fabs(v.y / v.z / Y));
    }
    const float c = std::clamp(v.z, -1.0f, 1.0f);
    if (cosFall > c) return 0;
    // Here cosFall <= c < cosHot, so the divisor cannot be zero; both differences are negative or
    // zero and their quotient lies in [0, 1). With cosFall 0.5, cosHot 0.9 and c = 0.7 the
    // argument is 0.5.
    if (c < cosHot) return smoothStep((cosFall - c) / (cosFall - cosHot));
    return 1;
  } else {
    const Vector q = localPointOf(inverseAt(time), p);
    if (q.z > 0) return 0;
    if (overshoot) return 1;
    if (rectangular()) return rectFactor(std::fabs(q.x / X), std::fabs(q.y / Y));
    const float rho2 = q.x * q.x + q.y * q.y;
    if (rho2 > fall2) return 0;
    const float rho = std::sqrt(rho2);
    if (hotspot >= rho) return 1;
    // Reached only when hotspot < rho <= fallsize, so the divisor is positive: radii 10 and 6 with
    // rho = 8 give 2 / 4 = 0.5.
    return smoothStep((fallsize - rho) / (fallsize - hotspot));
  }
}

template <int parallel>
float ShapedLight<parallel>::beamDistance(const TracePoint& p, double time) const {
  if constexpr (parallel == 0) return offsetBetween(positionAt(time), p).length();
  else return -localPointOf(inverseAt(time), p).z;
}

template <int parallel>
Vector ShapedLight<parallel>::getLightVector(TeskContext& rc) {
  if constexpr (parallel == 0) return offsetBetween(positionAt(rc.rayTime), shadingPoint(rc));
  else return motionSamples < 2 ? beamAxis : unit(transformAt(rc.rayTime).m.f[2]);
}

template <int parallel>
Color ShapedLight<parallel>::getAttenuation(TeskContext& rc) {
  const TracePoint p = shadingPoint(rc);
  const float b = beamFactor(p, rc.rayTime);
  // Points outside the beam, or with a NaN factor, return black before the attenuation is
  // evaluated.
  if (!(b > 0)) return Color(0.0f);
  return attenuationColor(rc, beamDistance(p, rc.rayTime), b);
}

template <int parallel>
float ShapedLight<parallel>::isInBeam(const TracePoint& p) {
  if constexpr (parallel == 0) {
    // Uses the frame's static transforms, because the test receives no time.
    const Vector v = itransform.m * offsetBetween(transform.offs, p);
    // The beam's own factor lights the whole front with overshoot: so does the test.
    if (overshoot) return v.z >= 0 ? 1.0f : 0.0f;
    if (rectangular())
      return pyramidOk && v.z >= 0 && std::fabs(v.x) <= X * v.z && std::fabs(v.y) <= Y * v.z ? 1.0f : 0.0f;
    return dotf(unit(offsetBetween(transform.offs, p)), beamAxis) > cosFall ? 1.0f : 0.0f;
  } else {
    const Vector q = localPointOf(itransform, p);
    if (overshoot) return q.z <= 0 ? 1.0f : 0.0f;
    if (rectangular()) return std::fabs(q.x) > X || std::fabs(q.y) > Y ? 0.0f : 1.0f;
    return std::sqrt(q.x * q.x + q.y * q.y) > fallsize ? 0.0f : 1.0f;
  }
}

template <int parallel>
void ShapedLight<parallel>::getSamplePdfs(TeskContext& rc, float& weight, float& pdf) {
  weight = 1;
  if constexpr (parallel == 0) {
    if (rectangular()) {
      pdf = inverseOrInfinite(omega);
      return;
    }
    const Vector d = unit(offsetBetween(positionAt(rc.rayTime), shadingPoint(rc)));
    // Outside the cone pdf keeps the value the caller put in, so it must be initialised
    // beforehand.
    if (dotf(d, beamAxis) >= cosFall) pdf = inverseOrInfinite(1 - cosFall);
  } else {
    pdf = rectangular() ? inverseOrInfinite(X * Y) : inverseOrInfinite(pi * fall2);
  }
}

template <int parallel>
void ShapedLight<parallel>::getEmissionDirPdf(TeskContext&, const Vector& dir, float& directionPdf) {
  if (!enabled) return;
  if constexpr (parallel == 0) {
    if (rectangular()) directionPdf = inverseOrInfinite(omega);
    else if (dotf(dir, beamAxis) >= cosFall) directionPdf = inverseOrInfinite(1 - cosFall);
  } else {
    directionPdf = rectangular() ? inverseOrInfinite(X * Y) : inverseOrInfinite(pi * fall2);
  }
}

template <int parallel>
float ShapedLight<parallel>::getPowerDivisor(bool, double) {
  if constexpr (parallel == 0) {
    // Undoes the halving of frameBegin, so the result is the same before and after it. Two full
    // angles of pi give (1 - 0) * 2 * pi * pi = 19.74, half the omni's divisor.
    const float k = halfAngles ? 2.0f : 1.0f;
    const float F = std::clamp(fallsize * k, 0.0f, pi), H = std::clamp(hotspot * k, 0.0f, pi);
    return (1 - (std::cos(F / 2) + std::cos(H / 2)) / 2) * 2 * pi * pi;
  } else {
    return fallsize < noBeam ? 1.0f : fallsize * fallsize * piSquared;
  }
}

template <int parallel>
void ShapedLight<parallel>::getProjectorTransform(TeskContext& rc, bool& valid, Transform& t) {
  valid = true;
  const TraceTransform inverse = inverseAt(rc.rayTime);
  const Vector q = localPointOf(inverse, shadingPoint(rc));
  Matrix J;
  J.setRow(2, Vector(0, 0, 1));
  Vector uvw(0.5f, 0.5f, 0);
  if constexpr (parallel == 0) {
    // In the light's plane (q.z = 0) the perspective has no value: the centre.
    if (q.z != 0 && X != 0 && Y != 0) {
      // In front of the light q.z is negative, so u grows with q.x. With X = 1 and q = (1, 0, -2),
      // u = 0.5 + 0.25 = 0.75; the section's edge at q.x = 2 reaches 1.
      uvw = Vector(0.5f - 0.5f * q.x / (X * q.z), 0.5f - 0.5f * q.y / (Y * q.z), 0);
      J.setRow(0, Vector(-0.5f / (X * q.z), 0, 0.5f * q.x / (X * q.z * q.z)));
      J.setRow(1, Vector(0, -0.5f / (Y * q.z), 0.5f * q.y / (Y * q.z * q.z)));
    }
  } else {
    if (X != 0 && Y != 0) {
      uvw = Vector(0.5f + 0.5f * q.x / X, 0.5f + 0.5f * q.y / Y, 0);
      J.setRow(0, Vector(0.5f / X, 0, 0));
      J.setRow(1, Vector(0, 0.5f / Y, 0));
    }
  }
  t = projectorToWorld(J, inverse.m, uvw);
}

template <int parallel>
Vector ShapedLight<parallel>::sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v,
                                                float& weight, const LightFrame*) {
  const TraceTransform T = transformAt(rc.rayTime);
  if constexpr (parallel == 0) {
    weight = 1;
    return offsetBetween(shapePoint(T.m, T.offs, u, v), origin);
  } else {
    // The point straight up the beam at the light's depth.
    const Vector a = T.m.f[2];
    // The axis must have unit length for t to reach the light's plane. With a = (0, 0, 1), the
    // light at height 10 and the origin at (3, 4, 0), t is 10 and Q is (3, 4, 10).
    const float t = dotf(a, offsetBetween(T.offs, origin));
    const TracePoint Q(origin.x + a.x * t, origin.y + a.y * t, origin.z + a.z * t);
    weight = fallsize > noBeam ? 1.0f : 1e18f;
    return offsetBetween(shapePoint(T.m, Q, u, v), origin);
  }
}

template <int parallel>
void ShapedLight<parallel>::sampleBeam(const TraceTransform& T, float xi1, float xi2, TracePoint& origin, Vector& dir,
                                       float& edge, float& powerFactor, float& density) const {
  const Vector ax = T.m.f[0], ay = T.m.f[1], az = T.m.f[2];
  const TracePoint L(float(T.offs.x), float(T.offs.y), float(T.offs.z));
  origin = L;
  edge = 1;
  if constexpr (parallel == 0) {
    if (!rectangular()) {
      // A z uniform between cosFall and 1 spreads directions evenly over the cone's solid angle.
      // With cosFall = 0.5 and xi1 = 0.5, z is 0.75.
      const float z = (1 - xi1) + xi1 * cosFall, r = std::sqrt(std::max(0.0f, 1 - z * z)), phi = twoPi * xi2;
      dir = unit(-(ax * (r * std::cos(phi)) + ay * (r * std::sin(phi)) + az * z));
      const float c = std::clamp(z, 0.0f, 1.0f);
      edge = cosFall >= c ? 0.0f : c < cosHot ? smoothStep((c - cosFall) / (cosHot - cosFall)) : 1.0f;
      powerFactor = 1 - cosFall;
      density = inverseOrInfinite(1 - cosFall);
      return;
    }
    if (!pyramidOk) {
      // An empty beam: no light leaves it.
      dir = unit(-az);
      edge = powerFactor = 0;
      density = infiniteDensity;
      return;
    }
    // The triangles are half-turn copies of each other with equal solid angles, so an even choice
    // keeps the sampling uniform. The chosen half of xi1 is stretched back to the full range: 0.3
    // and 0.8 both become 0.6.
    const SphericalTriangle& tri = xi1 < 0.5f ? triangles[0] : triangles[1];
    const float xi = xi1 < 0.5f ? 2 * xi1 : 2 * xi1 - 1;
    const Vector d = unit(tri.sample(xi, xi2));
    edge = d.z != 0 ? rectFactor(std::fabs(d.x / d.z) / X, std::fabs(d.y / d.z) / Y) : 0.0f;
    dir = unit(T.m * d);
    // The solid angle over 2 * pi, the same measure as the round cone's 1 - cosFall.
    powerFactor = omega / twoPiSingle;
    density = inverseOrInfinite(omega);
  } else {
    Vector s;
    if (!rectangular()) {
      // The square root makes the points uniform over the disc's area: a quarter of them, xi1
      // below 0.25, fall within half the radius.
      const float r = std::sqrt(xi1), phi = twoPi * xi2;
      s = (ax * std::cos(phi) + ay * std::sin(phi)) * (fallsize * r);
      density = inverseOrInfinite(pi * fall2);
    } else {
      s = ax * ((2 * xi1 - 1) * X) + ay * ((2 * xi2 - 1) * Y);
      density = inverseOrInfinite(X * Y);
    }
    origin = TracePoint(L.x + s.x, L.y + s.y, L.z + s.z);
    dir = -unit(az);
    powerFactor = fall2 * parallelPowerFactor;
  }
}

template <int parallel>
void ShapedLight<parallel>::emitPhoton(TeskPhotonContext& pc, int, float share) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  const float xi1 = pc.getPhotonRandom(), xi2 = pc.getPhotonRandom();
  const double time = photonTime(pc);
  TracePoint origin;
  Vector dir;
  float edge = 1, powerFactor = 1, density = infiniteDensity;
  sampleBeam(transformAt(time), xi1, xi2, origin, dir, edge, powerFactor, density);
  pc.setRay(0, 0, TraceRay(origin, dir), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  // The edge weight dims photons near the rim instead of rejecting them, so an emitted photon may
  // carry zero power.
  pc.power = lightColorAt(pc) * (share * m * powerFactor * edge);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = density;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

// The header declares both instantiations extern, so the member definitions here are emitted for
// these two values only; another value of parallel would fail to link.
template class ShapedLight<0>;
template class ShapedLight<1>;

}  // namespace TUtils
