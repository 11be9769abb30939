/*
 * Lights a scene from a single point whose strength falls with a power of the distance, and emits
 * photons evenly over the sphere. Direct light goes from illuminate through illuminateOmni, which
 * builds one disc frame per shading point for soft shadows and passes it to the base class's
 * illuminatePoint. Positions are taken at the ray's time, so direct light and photons both follow
 * a moving light. The real-time record is a separate block of memory that goes back through
 * freeRTLightData.
 */
#include "lights/plugins/OmniLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace TUtils {

namespace {

// The power divisor of a point light: 4 pi^2.
constexpr float pointPowerDivisor = 4 * pi * pi;

// Subtracts before narrowing to float, so two points close together but far from the origin keep
// their small difference.
Vector toVector(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

}  // namespace

void OmniLight::declareParams(ParamBlock<OmniLight> p) {
  PhotoPointLight::declarePointLightParams(p, 0);
  p.Float("decay", 2.0f).bind(&OmniLight::decay);
}

// The real-time interface is a second base class, so the cast must adjust the pointer before it is
// returned.
PluginInterface* OmniLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  return PhotoPointLight::getInterface(id);
}

float OmniLight::getPowerDivisor(bool, double) { return pointPowerDivisor; }

// Points from the shading point to the light and isn't normalised: its length is the distance
// getAttenuation works from.
Vector OmniLight::getLightVector(TeskContext& rc) { return toVector(positionAt(rc.rayTime), shadingPoint(rc)); }

Color OmniLight::getAttenuation(TeskContext& rc) {
  const Vector d = getLightVector(rc);
  const float d2 = dotf(d, d);
  // Tested before the distance, so a light without decay keeps full strength even at its own
  // position.
  if (decay == 0) return Color(1.0f);
  // At the light itself the decay has no finite value: no light there.
  if (!(d2 > 0)) return Color(0.0f);
  // d2 is already squared, hence the halved exponent: at distance 2 with decay 2, d2 is 4 and 4^-1
  // gives 0.25. A tiny d2 can overflow to infinity, which is turned into no light.
  const float f = powf(d2, -decay / 2);
  return std::isfinite(f) ? Color(f) : Color(0.0f);
}

Vector OmniLight::sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                                    const LightFrame* frame) {
  weight = 1;
  const TracePoint P = positionAt(rc.rayTime);
  Vector q = toVector(P, origin);
  if (!softShadows) return q;
  // Must outlive the if block, because frame may point at it until the return.
  LightFrame own;
  if (!frame) {
    const Vector w = getLightVector(rc);
    const float len = w.length();
    own = LightFrame::around(len > 0 ? w / len : Vector(0, 0, 1));
    frame = &own;
  }
  const float R = shadowRadius_tex ? shadowRadius_tex->getTexFloat(rc) : shadowRadius;
  // The square root spreads points evenly over the disc's area: u = 0.25 gives r = 0.5, and the
  // inner half of the radius holds a quarter of the area.
  const float r = std::sqrt(u), phi = twoPi * v;
  return q + frame->u * (R * r * std::cos(phi)) + frame->v * (R * r * std::sin(phi));
}

Color OmniLight::illuminateOmni(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  if (!softShadows) return illuminatePoint(rc, brdf, irradiance, nullptr);
  const Vector w = getLightVector(rc);
  const float len = w.length();
  // At zero distance there is no direction to normalise, so a fixed axis stands in and avoids a
  // division by zero.
  const LightFrame frame = LightFrame::around(len > 0 ? w / len : Vector(0, 0, 1));
  return illuminatePoint(rc, brdf, irradiance, &frame);
}

Color OmniLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  return illuminateOmni(rc, brdf, irradiance);
}

void OmniLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  const float o = pc.getPhotonRandom(), t = pc.getPhotonRandom();
  const double l = photonTime(pc);
  pc.rayTime = l;
  const TracePoint P = positionAt(l);
  // A uniform cosine gives uniform directions on the sphere: o = 0 points along +z, 0.5 lies on
  // the horizon and 1 points along -z. The max keeps rounding from putting a negative number under
  // the root.
  const float cosTheta = 1 - 2 * o, sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  const float phi = twoPi * t;
  const Vector d(std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta);
  pc.setRay(0, 0, TraceRay(P, d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = l;
  // The factor 2 is the reciprocal of the 0.5 direction density stored below, which
  // getEmissionDirPdf and getSamplePdfs also report; change them together.
  pc.power = lightColorAt(pc) * (2 * share * m);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = 0.5f;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

RTLightData* OmniLight::getRTLightData() {
  if (!enabled) return nullptr;
  const int n = std::max(1, motionSamples);
  // The layout is 4 bytes of kind, 32 bytes for eight floats, then 12 bytes per position from
  // offset 36. Three motion samples take 72 bytes.
  const int size = 36 + 12 * n;
  auto* record = static_cast<RTLightData*>(std::malloc(sizeof(RTLightData)));
  char* data = static_cast<char*>(std::malloc(size_t(size)));
  // Freeing null does nothing, so whichever allocation succeeded is released before the throw.
  if (!record || !data) {
    std::free(record);
    std::free(data);
    throw std::bad_alloc();
  }
  const int kind = 2;
  const Color c = colors.count() >= 2 ? colors[0] : color;
  const float head[8] = {c.r, c.g, c.b, 1.0f, shadowBias, float(n), diffuse_contribution, specular_contribution};
  std::memcpy(data, &kind, 4);
  std::memcpy(data + 4, head, sizeof(head));
  for (int k = 0; k < n; k++) {
    const TracePoint p = positions.count() >= 2 ? positions[k] : transform.offs;
    const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
    std::memcpy(data + 36 + 12 * k, xyz, 12);
  }
  record->kind = kind;
  record->data = data;
  record->size = size;
  return record;
}

void OmniLight::freeRTLightData(RTLightData* record) {
  // Accepts the null that getRTLightData returns for a disabled light. The data goes first, as its
  // pointer is read from the record.
  if (!record) return;
  std::free(record->data);
  std::free(record);
}

}  // namespace TUtils
