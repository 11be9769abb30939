/*
 * Lights one shading point from sampled points on an IES light's luminous shape. The shading
 * point's state is set once, by init or by the constructor. After that, sample picks a shape point
 * and prepares the shadow ray, and result turns the traced opacity into light. sampleColor runs
 * this chain in one call and ends in the BRDF. sample must run before result, which reads the
 * emitter, direction and distance it leaves in the members.
 */
#include "host/lights/ies/IESSoftShadowSampler.h"

#include "host/lights/ies/TeskIESObjLightDesc.h"
#include "platform/core/TeskContext.h"

#include <algorithm>

using namespace TUtils;

namespace {

TUtils::Color clearOf(const TUtils::Color& opacity) {
  return TUtils::Color(std::max(0.0f, 1 - opacity.r), std::max(0.0f, 1 - opacity.g), std::max(0.0f, 1 - opacity.b));
}

}  // namespace

// Without a descriptor or a luminous shape the answer is 0, so no shape samples are asked for.
int IESSoftShadowSampler::getSubdivs() { return desc && desc->shapeMode != iesShapeNone ? desc->shapeSubdivs : 0; }

TeskContext* IESSoftShadowSampler::init(TeskContext& rc, BRDFSampler& b, int& samplerId, int& flags) {
  brdf = &b;
  if (!desc || !desc->on || !desc->ls.on) return nullptr;
  origin = desc->biasedPoint(rc);
  kind = TeskIESObjLightDesc::interpolationKind(rc);
  const Vector d(float(origin.x - desc->position.x), float(origin.y - desc->position.y),
                 float(origin.z - desc->position.z));
  const float len = d.length();
  // The negated test also turns away a NaN length, and it keeps the divisions by len below from
  // dividing by zero.
  if (!(len > 0)) return nullptr;
  const float I = desc->intensityToward(d / len, kind);
  if (!(I > TeskIESObjLightDesc::kMinIntensity)) return nullptr;
  // Inverse square falloff from the light's centre: an intensity of 800 at distance 2 gives colour
  // * 200.
  unshadowed = desc->colour * (I / (len * len));
  if (desc->belowCutoff(b, unshadowed, rc)) return nullptr;
  samplerId = TeskIESObjLightDesc::kAreaSamplerId;
  flags = desc->contributionFlags();
  TeskContext* shadow = rc.spawnShadowContext(2, unshadowed, rayFlagShadow, rc.rayresult.normal);
  return shadow;
}

float IESSoftShadowSampler::sample(TeskContext& rc, TeskContext& shadow, float u) {
  const float v = LightSampler::getDMCParam(this, shadow, 1);
  emitter = desc->shapePoint(u, v);
  toEmitter = Vector(float(emitter.x - origin.x), float(emitter.y - origin.y), float(emitter.z - origin.z));
  if (dotf(toEmitter, rc.getUnbumpedNormal()) < TeskIESObjLightDesc::kMinCosine) return 0;
  distance = toEmitter.length();
  // The opacity is cleared for each sample, so with castShadows off result sees a fully clear path
  // and keeps the whole light.
  shadow.shadowOpacity = TUtils::Color(0.0f);
  if (desc->castShadows) {
    shadow.shadowRay = TraceRay(origin, toEmitter / distance);
    // The segment keeps its full length, so the range 0 to 1 runs exactly from the shading point
    // to the shape point.
    shadow.shadowSegment = toEmitter;
    shadow.shadowStart = 0;
    shadow.shadowEnd = 1.0;
    shadow.rayDirDx = rc.rayDirDx / -distance;
    shadow.rayDirDy = rc.rayDirDy / -distance;
    shadow.rayTime = rc.rayTime;
    shadow.shadowRayPrepared = true;
  }
  return 1;
}

void IESSoftShadowSampler::result(TeskContext& shadow, LightSample& out) {
  if (desc->areaSpeculars && distance > 0) {
    out.dir = toEmitter / distance;
  } else {
    // Without area speculars the BRDF sees the light from its centre, while the shadow still comes
    // from the sampled point.
    Vector p(float(desc->position.x - origin.x), float(desc->position.y - origin.y),
             float(desc->position.z - origin.z));
    const float len = p.length();
    out.dir = len > 0 ? p / len : p;
  }
  out.flags = desc->contributionFlags();
  TUtils::Color c = unshadowed;
  // In this mode the shape lights the point too, so intensity and falloff are taken again from the
  // sampled point. Other modes keep the centre's colour and vary only the shadow.
  if (desc->shapeMode == iesShapeAll && distance > 0) {
    const float I = desc->intensityToward(toEmitter / -distance, kind);
    c = desc->colour * (I / (distance * distance));
  }
  out.unshadowed = c;
  out.color = c * clearOf(shadow.shadowOpacity);
  out.density = 1e18f;
  out.point = emitter.toVector();
  out.normal = Vector(0, 0, 0);
}

TUtils::Color IESSoftShadowSampler::sampleColor(TeskContext& rc, TeskContext& shadow, float u) {
  // The shadow context is reused between samples. A flag left from an earlier one would cause a
  // trace that this sample did not prepare.
  shadow.shadowRayPrepared = false;
  if (sample(rc, shadow, u) == 0) return TUtils::Color(0.0f);
  if (shadow.shadowRayPrepared)
    shadow.traceShadowRay(TraceRay(origin, toEmitter), shadow.shadowStart, shadow.shadowEnd, &rc.rayresult);
  LightSample s;
  result(shadow, s);
  return brdf->eval(rc, s.dir, s.color, s.unshadowed, 1e18f, s.flags);
}

TUtils::Color IESSoftShadowSampler::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  weight = 1.0f;
  return sampleColor(parent, child, u);
}

void IESSoftShadowSampler::scaleResult(float x) {
  if (brdf) brdf->multiplyLight(x);
}
