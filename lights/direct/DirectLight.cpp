/*
 * Evaluates parallel light in the light's own frame, where local() brings a world point through
 * the inverse transform of a given time. The lit side has negative z there, so side and radius are
 * tested on plain coordinates. frameBegin must run before shading or photon emission, because
 * attenuation, densities and photons read the axis and squared radius it caches. Photons and
 * densities share a uniform disc of density 1 / (pi R^2), with 1e18 in its place at radius zero.
 */
#include "lights/direct/DirectLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// Beams narrower than this count as none.
constexpr float noBeam = 1e-6f;

Vector toVector(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

}  // namespace

void DirectLight::declareParams(ParamBlock<DirectLight> p) {
  PhotoPointLight::declarePointLightParams(p, 0);
  p.Float("beamRadius", 0.0f, "0.0 if the light has no beam radius").bind(&DirectLight::beamRadius);
}

PluginInterface* DirectLight::getInterface(PluginInterfaceId id) {
  // With two bases, the cast selects the RTLightInterface part of the object, the type a caller
  // casts the result back to.
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  return PhotoPointLight::getInterface(id);
}

float DirectLight::getPowerDivisor(bool, double) {
  return beamRadius < noBeam ? 1.0f : beamRadius * beamRadius * 9.869605f;
}

void DirectLight::frameBegin(TeskRenderer* r) {
  PhotoPointLight::frameBegin(r);
  beamAxis = normalize(transform.m.f[2]);
  beamRadius2 = beamRadius * beamRadius;
}

Vector DirectLight::local(const TracePoint& p, double tau) const {
  const TraceTransform inv = inverseAt(tau);
  return inv.m * p.toVector() + inv.offs.toVector();
}

Color DirectLight::getAttenuation(TeskContext& rc) {
  const Vector q = local(shadingPoint(rc), rc.rayTime);
  if (q.z > 0) return Color(0.0f);  // behind the light's plane
  // A hard edge: with radius 2, a point 2.5 off the axis gives 6.25 > 4 and gets nothing.
  if (beamRadius2 > 0 && q.x * q.x + q.y * q.y > beamRadius2) return Color(0.0f);
  return Color(1.0f);
}

float DirectLight::isInBeam(const TracePoint& p) {
  if (beamRadius <= 0) return 1;
  const Vector q = local(p, 0);
  return std::sqrt(q.x * q.x + q.y * q.y) > beamRadius ? 0.0f : 1.0f;
}

void DirectLight::getSamplePdfs(TeskContext&, float& weight, float& pdf) {
  weight = 1;
  pdf = beamRadius2 > 0 ? 1 / (pi * beamRadius2) : 1e18f;
}

Vector DirectLight::sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                                      const LightFrame*) {
  // The ray ends at the light's plane within a beam; without one it runs on.
  weight = beamRadius > noBeam ? 1.0f : 1e18f;
  const Vector q = local(origin, rc.rayTime);
  if (q.z > 0) return Vector(0, 0, 0);
  // The square root spreads points evenly over the disc's area; a plain u would crowd them at the
  // centre.
  const float rho = std::sqrt(u) * shadowRadius, phi = twoPi * v;
  const Vector foot(q.x + rho * std::cos(phi), q.y + rho * std::sin(phi), 0);
  // Back to world space at the same time as the inverse above, or a moving light would skew the
  // ray.
  const TraceTransform T = transformAt(rc.rayTime);
  const Vector w = T.m * foot;
  return toVector(TracePoint(T.offs.x + w.x, T.offs.y + w.y, T.offs.z + w.z), origin);
}

void DirectLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  const float xi1 = pc.getPhotonRandom(), xi2 = pc.getPhotonRandom();
  const double time = photonTime(pc);
  const float rho = std::sqrt(xi1) * beamRadius, phi = twoPi * xi2;
  const Vector s = transform.m.f[0] * (rho * std::cos(phi)) + transform.m.f[1] * (rho * std::sin(phi));
  const TracePoint origin(transform.offs.x + s.x, transform.offs.y + s.y, transform.offs.z + s.z);
  pc.setRay(0, 0, TraceRay(origin, -beamAxis), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  // Scales with the disc's area, so without a beam the power is zero.
  pc.power = color * (beamRadius2 * 0.5f * 1.4142135f * share * m);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = beamRadius2 > 0 ? 1 / (pi * beamRadius2) : 1e18f;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

void DirectLight::getEmissionDirPdf(TeskContext& rc, const Vector&, float& directionPdf) {
  // A disabled light leaves directionPdf untouched, so the caller must initialise it.
  if (!enabled) return;
  float weight;
  getSamplePdfs(rc, weight, directionPdf);
}

RTLightData* DirectLight::getRTLightData() {
  // Per-sample transforms are passed on only if there is one for each motion sample; otherwise the
  // record gets the single frame axis.
  const bool moving = motionSamples >= 2 && transforms.count() >= motionSamples;
  return newDirectionalRTLightData(color, shadowBias, motionSamples, diffuse_contribution, specular_contribution,
                                   beamAxis, moving ? &transforms[0] : nullptr);
}

}  // namespace TUtils
