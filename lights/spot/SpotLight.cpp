/*
 * Computes what a spot light sends to a shading point, into a photon map and to a real-time
 * renderer. Each frame starts with frameBegin, which turns the angle and distance parameters into
 * the half angles, cosines, sorted edges and squared distances that shading reads. For a shading
 * point, illuminate and newSampler put a cone-shaped surface into the context and leave the rest
 * to PhotoPointLight, while getAttenuation combines the distance decay with coneFactor. In the
 * light's own frame z points backwards, from the lit scene to the light, so the beam runs along
 * -z.
 */
#include "lights/spot/SpotLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

constexpr float defaultBarnDoor = 0.34906587f;  // 20 degrees

// Points from b to a; the difference is taken before the narrowing to float.
Vector toVector(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

// 1 below lo, falling linearly to 0 at hi, 0 beyond; a ramp of no width
// (lo = hi) counts its edge as outside.
float ramp(float a, const float range[2]) {
  // The range must be in ascending order, which sortedPair sees to. For the range 0.5 to 0.7 an
  // angle of 0.6 gives (0.7 - 0.6) / 0.2 = 0.5.
  if (a < range[0]) return 1;
  if (a <= range[1]) return range[1] > range[0] ? (range[1] - a) / (range[1] - range[0]) : 0.0f;
  return 0;
}

void sortedPair(float a, float b, float out[2]) {
  out[0] = std::min(a, b);
  out[1] = std::max(a, b);
}

}  // namespace

Transform SpotLightSurface::getLocalUVWTransform(const TeskContext& rc, int) {
  const TracePoint& p = rc.rayresult.hitPoint;
  const Vector q = inverse.m * p.toVector() + inverse.offs.toVector();
  // The perspective projection from the light, scaled so that the cone's edge reaches 0 and 1.
  // With tanHalf 0.5 the point (-1, 0, -2) in light space gives ru = -0.5 and u = 0.5 + 0.5 = 1.
  const float ru = 0.5f / (tanHalf * q.z), rv = ru;
  const Vector uvw(0.5f + q.x * ru, 0.5f + q.y * rv, 0);
  // J (rows (ru, 0, -ru qx/qz), (0, rv, -rv qy/qz), (0, 0, 1)) times the inverse matrix.
  Matrix J;
  J.setRow(0, Vector(ru, 0, -ru * q.x / q.z));
  J.setRow(1, Vector(0, rv, -rv * q.y / q.z));
  J.setRow(2, Vector(0, 0, 1));
  // The matrix is the derivative of uvw by the world position, by the chain rule, not a map from
  // the point to uvw; the offset is uvw itself.
  return Transform(J * inverse.m, uvw);
}

void SpotLight::declareParams(ParamBlock<SpotLight> p) {
  using S = SpotLight;
  PhotoPointLight::declarePointLightParams(p, 0);
  // Whole angle here; frameBegin halves the member in place.
  p.Float("coneAngle", 1.0f, "The entire spot cone, in radians").hint("units=(radians)").bind(&S::coneAngle);
  p.Float("penumbraAngle", 0.0f,
          "The penumbra region, in radians; positive is outside the spot cone; negative is inside")
      .hint("units=(radians)")
      .bind(&S::penumbraAngle);
  p.Float("dropOff", 0.0f, "The dropOff attribute").bind(&S::dropOff);
  p.Int("falloffType", 0, "The type of transition in the penumbra region; 0 - linear; 1 - smooth cubic")
      .hint("enum=(0:Linear; 1:Smooth cubic)")
      .bind(&S::falloffType);
  p.Float("decay", 2.0f).bind(&S::decay);
  p.Bool("barnDoor", false, "true to produce a barn door effect.").bind(&S::barnDoor);
  p.Float("barnDoorLeft", defaultBarnDoor, "angle between the light direction and the left barn door")
      .hint("units=(radians)")
      .bind(&S::barnDoorLeft);
  p.Float("barnDoorRight", defaultBarnDoor, "angle between the light direction and the right barn door")
      .hint("units=(radians)")
      .bind(&S::barnDoorRight);
  p.Float("barnDoorTop", defaultBarnDoor, "angle between the light direction and the top barn door")
      .hint("units=(radians)")
      .bind(&S::barnDoorTop);
  p.Float("barnDoorBottom", defaultBarnDoor, "angle between the light direction and the bottom barn door")
      .hint("units=(radians)")
      .bind(&S::barnDoorBottom);
  p.Bool("useDecayRegions", false, "True to use decay regions.").bind(&S::useDecayRegions);
  p.Float("startDistance1", 1.0f, "Start of first decay region").bind(&S::startDistance1);
  p.Float("endDistance1", 2.0f, "End of first decay region").bind(&S::endDistance1);
  p.Float("startDistance2", 3.0f, "Start of second decay region").bind(&S::startDistance2);
  p.Float("endDistance2", 6.0f, "End of second decay region").bind(&S::endDistance2);
  p.Float("startDistance3", 8.0f, "Start of third decay region").bind(&S::startDistance3);
  p.Float("endDistance3", 10.0f, "End of third decay region").bind(&S::endDistance3);
}

// Each cast moves the pointer to the right base of this object, so the interface must not be
// returned through a plain pointer to this.
PluginInterface* SpotLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  if (id == EXT_ACCEL_LIGHT) return static_cast<AcceleratedSpotLightInterface*>(this);
  return PhotoPointLight::getInterface(id);
}

// Needs the whole cone angle, so it gives this value only before frameBegin has halved the member.
// A cone of 1 radian without penumbra gives 2 pi^2 (1 - cos 0.5), about 2.42.
float SpotLight::getPowerDivisor(bool, double) {
  // From the parameters: the mean of the outer and the inner cone's solid angle, times pi.
  const float outer = std::clamp(coneAngle + penumbraAngle, 0.0f, pi);
  const float inner = std::clamp(coneAngle - penumbraAngle, 0.0f, pi);
  return 2 * pi * pi * (1 - (std::cos(outer / 2) + std::cos(inner / 2)) / 2);
}

void SpotLight::frameBegin(TeskRenderer* r) {
  // The code below overwrites members that are bound to parameters. They must hold the parameters'
  // own values on entry: a second pass over the results would halve the cone and square the
  // distances again.
  PhotoPointLight::frameBegin(r);
  axis = normalize(transform.m.f[2]);
  apex = transform.offs.toVector();
  outerCone = std::clamp(std::max(coneAngle + penumbraAngle, coneAngle - penumbraAngle), 0.0f, pi);
  if (penumbraAngle < 0 && -penumbraAngle > coneAngle) penumbraAngle = -coneAngle;
  // From here on coneAngle is the half angle, as illuminate and newSampler take it for their
  // tangent.
  coneAngle /= 2;
  cosHalfCone = std::cos(coneAngle);
  sortedPair(coneAngle, coneAngle + penumbraAngle, penumbra);
  // The cosine falls as the angle grows, so the inner edge has the larger cosine; coneFactor's
  // comparisons count on that order.
  cosPenumbra[0] = std::cos(penumbra[0]);
  cosPenumbra[1] = std::cos(penumbra[1]);
  if (barnDoor) {
    const float angles[4] = {barnDoorLeft, barnDoorRight, barnDoorTop, barnDoorBottom};
    for (int k = 0; k < 4; k++) sortedPair(angles[k], angles[k] + penumbraAngle, doors[k]);
  }
  // getAttenuation compares these with a squared distance and so needs no root: a region from 1 to
  // 2 becomes 1 to 4.
  for (float* d : {&startDistance1, &endDistance1, &startDistance2, &endDistance2, &startDistance3, &endDistance3})
    *d = *d * *d;
}

// Expects q as a unit vector in light space, from the shading point to the light, so that q.z is
// the cosine of the angle off the axis.
float SpotLight::coneFactor(const Vector& q) const {
  const float c = std::clamp(q.z, -1.0f, 1.0f);
  const float theta = std::acos(c);
  // A loss that is subtracted from the cone's value and grows with the angle. Clamping the sine's
  // argument to a quarter turn either side lets it rise from 0 to 1 and stay there. A dropOff of 0
  // gives practically no loss; dropOff 1 at 0.5 radians takes about 0.11.
  const float drop =
      0.5f + 0.5f * std::sin(std::clamp(std::sqrt(std::max(0.0f, dropOff)) * 1.33f * theta - 1.57f, -1.57f, 1.57f));
  float f;
  if (falloffType == 1) {
    // The outer edge itself is outside, also for a ramp of no width (no 0/0).
    if (c <= cosPenumbra[1]) f = 0;
    else if (c > cosPenumbra[0]) f = 1;
    else {
      // Runs from 0 at the outer edge to 1 at the inner one, measured in the cosine, where the
      // linear ramp below measures the angle. A quarter of the way in, the cubic gives 0.0625 *
      // 2.5 = 0.156.
      const float x = (cosPenumbra[1] - c) / (cosPenumbra[1] - cosPenumbra[0]);
      f = x * x * (3 - 2 * x);
    }
  } else {
    f = ramp(theta, penumbra);
  }
  f = std::clamp(f - drop, 0.0f, 1.0f);
  if (barnDoor) {
    // Zero stays when the direction has no usable angle in that plane, which leaves such a point
    // dark.
    float horizontal = 0, vertical = 0;
    if (q.x * q.x + q.z * q.z >= 1e-6f) {
      const float a = std::atan2(q.x, q.z);
      // Opposite doors see the same angle with opposite signs, so each cuts one side only: the
      // smaller of the two ramps counts.
      horizontal = std::min(ramp(-a, doors[0]), ramp(a, doors[1]));
    }
    if (q.y * q.y + q.z * q.z >= 1e-6f) {
      const float b = std::atan2(q.y, q.z);
      vertical = std::min(ramp(-b, doors[2]), ramp(b, doors[3]));
    }
    f *= horizontal * vertical;
  }
  return f;
}

Color SpotLight::getAttenuation(TeskContext& rc) {
  const Vector d = toVector(positionAt(rc.rayTime), shadingPoint(rc));
  const float s = dotf(d, d);
  if (useDecayRegions && !((s >= startDistance1 && s <= endDistance1) || (s >= startDistance2 && s <= endDistance2) ||
                           (s >= startDistance3 && s <= endDistance3)))
    return Color(0.0f);
  // At the light itself the decay has no finite value: no light there.
  if (!(s > 0)) return Color(0.0f);
  // A direction takes the matrix without the offset. It is normalized afterwards because the
  // light's transform may carry a scale.
  Vector q = inverseAt(rc.rayTime).m * d;
  const float len = q.length();
  if (len > 1e-12f) q = q / len;
  // s is the squared distance, so half the exponent gives distance^decay: at distance 2 with decay
  // 2 it is 4. Very close to the light the quotient can overflow, and the next line turns that
  // into black.
  const float f = coneFactor(q) / std::pow(s, decay / 2);
  return std::isfinite(f) ? Color(f) : Color(0.0f);
}

Vector SpotLight::getLightVector(TeskContext& rc) { return toVector(positionAt(rc.rayTime), shadingPoint(rc)); }

Vector SpotLight::sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float&,
                                    const LightFrame*) {
  const TraceTransform T = transformAt(rc.rayTime);
  const float R = shadowRadius_tex ? shadowRadius_tex->getTexFloat(rc) : shadowRadius;
  // The root makes the points uniform over the disc's area: u = 0.25 lands at half the radius,
  // which encloses a quarter of the area.
  const float r = std::sqrt(u) * R, phi = twoPi * v;
  const Vector s = T.m.f[0] * (std::cos(phi) * r) + T.m.f[1] * (std::sin(phi) * r);
  return toVector(TracePoint(T.offs.x + s.x, T.offs.y + s.y, T.offs.z + s.z), origin);
}

void SpotLight::getSamplePdfs(TeskContext&, float& weight, float& pdf) {
  weight = 1;
  // Relative to 1 / (2 pi), the same figure emitPhoton stores as its emission density.
  pdf = 1 / (1 - cosHalfCone);
}

Color SpotLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  SpotLightSurface surface(inverseAt(rc.rayTime), std::tan(coneAngle));
  // Declared after the surface, so the scope ends before the surface it refers to is destroyed.
  LightSurfaceScope scope(rc, surface);
  return illuminatePoint(rc, brdf, irradiance, nullptr);
}

LightSampler* SpotLight::newSampler(TeskContext& rc) {
  SpotLightSurface surface(inverseAt(rc.rayTime), std::tan(coneAngle));
  LightSurfaceScope scope(rc, surface);
  return PhotoPointLight::newSampler(rc);
}

void SpotLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  const float r1 = pc.getPhotonRandom(), r2 = pc.getPhotonRandom();
  const double time = photonTime(pc);
  const TraceTransform T = transformAt(time);
  // Uniform over the inner cone around the beam (the penumbra is not sampled).
  const float cosTheta = 1 - r1 + cosHalfCone * r1;
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta)), phi = twoPi * r2;
  const Vector dir = -(T.m.f[0] * (std::cos(phi) * sinTheta) + T.m.f[1] * (std::sin(phi) * sinTheta) +
                       T.m.f[2] * cosTheta);
  pc.setRay(0, 0, TraceRay(T.offs, dir), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  // The factor 1 - cosHalfCone is the inverse of the emission density: at 0.8 it is 0.2 against a
  // density of 5.
  pc.power = lightColorAt(pc) * ((1 - cosHalfCone) * share * m);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = 1 / (1 - cosHalfCone);
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

void SpotLight::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  // When the light is off or the direction lies outside the cone, directionPdf is left as it was,
  // so the caller has to set it beforehand.
  if (!enabled) return;
  // The density at the time of the photon the context carries.
  const Vector z = transformAt(rc.rayTime).m.f[2];
  if (dotf(z, dir) >= cosHalfCone) directionPdf = 1 / (1 - cosHalfCone);
}

void SpotLight::getCone(Vector& apexOut, Vector& axisOut, float& angle) {
  apexOut = apex;
  axisOut = -axis;
  angle = outerCone;
}

RTLightData* SpotLight::getRTLightData() {
  const int n = std::max(1, motionSamples);
  // 13 words of head, then 9 for each sample's inverse matrix, then 3 for each position. Two
  // samples take 37 words: matrices from 13, positions from 31.
  const int words = 12 * n + 13;
  RTLightData* record = newRTLightData(3, words * int(sizeof(float)));
  float* w = static_cast<float*>(record->data);
  const int kind = 3;
  // The kind is stored as the bits of an integer, not as the float 3.0.
  std::memcpy(w, &kind, 4);
  const Color c = colors.count() >= 2 ? colors[0] : color;
  const float head[12] = {c.r, c.g, c.b, 1.0f, shadowBias, cosHalfCone, cosHalfCone - std::cos(penumbraAngle), 0.0f,
                          float(n), 13.0f, diffuse_contribution, specular_contribution};
  std::memcpy(w + 1, head, sizeof(head));
  for (int s = 0; s < n; s++) {
    // With fewer than two stored samples each pass repeats the single transform; otherwise the
    // arrays must hold at least n entries.
    const TraceTransform& inv = itransforms.count() >= 2 ? itransforms[s] : itransform;
    const TracePoint& p = positions.count() >= 2 ? positions[s] : transform.offs;
    for (int col = 0; col < 3; col++)
      for (int k = 0; k < 3; k++) w[13 + 9 * s + 3 * col + k] = inv.m.f[col][k];
    const int at = n <= 1 ? 22 : 13 + 9 * n + 3 * s;
    w[at] = float(p.x);
    w[at + 1] = float(p.y);
    w[at + 2] = float(p.z);
  }
  return record;
}

}  // namespace TUtils
