/*
 * Evaluates an area light one sample at a time: evalSample draws a point through the concrete
 * light's sampleSurface, traces its shadow ray, blends in the shadow colour and sends the light
 * through the BRDF. bind must run first, as the later calls read the light, BRDF and shading point
 * it stores. Channel colours and irradiance gradients add up over the samples, and scale
 * multiplies them by one common factor.
 */
#include "lights/plugins/arealight/PhotoAreaLightSampler.h"

#include "lights/framework/PackedColor.h"
#include "lights/plugins/arealight/PhotoAreaLight.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void PhotoAreaLightSampler::bind(PhotoAreaLight* l, BRDFSampler* b, IrradSample* irr, const TracePoint& p) {
  light = l;
  brdf = b;
  irradiance = irr;
  point = p;
  // Comes last because it reads the channel lists of the light stored above.
  clearAccumulators();
}

void PhotoAreaLightSampler::clearAccumulators() {
  if (light->channels_raw.count() > 0) raw = Color(0.0f);
  if (light->channels_diffuse.count() > 0) diffuse = Color(0.0f);
  if (light->channels_specular.count() > 0) specular = Color(0.0f);
}

Color PhotoAreaLightSampler::evalSample(TeskContext& rc, TeskContext& shadow, float u) {
  PhotoAreaLight& L = *light;
  const float v = getDMCValue(shadow, 1);
  AreaLightSample s;
  if (!sampleSurface(rc, u, v, s)) return Color(0.0f);
  setReflectDerivs(rc, shadow, s.dir, finite ? 2.0f : 1.0f, finite ? double(s.toSample.length()) : 1e18);

  // Cleared because no ray may be traced below; opacity 0 then leaves a normal light's sample
  // unshadowed.
  shadow.shadowOpacity = Color(0.0f);
  shadow.mtlresult.color = Color(0.0f);
  // The range counts in lengths of the ray's direction: toSample with 0 to 1 ends at the sample
  // point, while the unit directions need a distance.
  if (L.shadowsOn() || (flags & lightFlagForceShadows)) {
    if (!finite) shadow.traceShadowRay(TraceRay(point, s.dir), 0, getMaxDist(rc), &rc.rayresult);
    else if (L.lightPortal != PhotoAreaLight::normalLight)
      shadow.traceShadowRay(TraceRay(point, s.dir), 0, 1e18, &rc.rayresult);
    else shadow.traceShadowRay(TraceRay(point, s.toSample), 0, 1, &rc.rayresult);
  }
  const Color& o = shadow.shadowOpacity;
  Color lit;
  if (finite && L.lightPortal != PhotoAreaLight::normalLight) {
    lit = shadow.mtlresult.color * s.color;
  } else {
    // The shadow colour is divided by the weight because lightIn multiplies by it again. With
    // weight 4, sample colour 2, opacity 0.25 and shadow colour 0.4, lit is 1.5 + 0.025 and
    // lightIn 6.1.
    const Color k = L.shadowColorAt(rc);
    lit = Color(std::max(0.0f, 1 - o.r) * s.color.r + o.r * k.r / weight,
                std::max(0.0f, 1 - o.g) * s.color.g + o.g * k.g / weight,
                std::max(0.0f, 1 - o.b) * s.color.b + o.b * k.b / weight);
  }
  const Color lightIn = lit * weight, unshadowed = s.color * weight;
  const Vector N = rc.getBumpedNormal();
  if (L.channels_raw.count() > 0) raw += lightIn * std::max(0.0f, dotf(N, s.dir));

  const Color total =
      L.evalSampleThroughBRDF(*brdf, rc, s.dir, lightIn, unshadowed, s.density, flags, diffuse, specular);
  if (irradiance) {
    const float c = s.cosReceiver;
    // Squared tangent of the angle to the normal, capped at 10 to bound grazing samples; cosine
    // 0.5 gives 3.
    const float t = c != 0 ? std::clamp(1 / (c * c) - 1, 0.0f, 10.0f) : 10.0f;
    const Vector g = crossf(s.dir, N) * -std::sqrt(t);
    gradient[0] += g * total.r;
    gradient[1] += g * total.g;
    gradient[2] += g * total.b;
  }
  return total;
}

void PhotoAreaLightSampler::scale(float x) {
  if (irradiance)
    for (Vector& g : gradient) g = g * x;
  brdf->multiplyLight(x);
  if (light->channels_raw.count() > 0) raw = raw * x;
  if (light->channels_diffuse.count() > 0) diffuse = diffuse * x;
  if (light->channels_specular.count() > 0) specular = specular * x;
}

Vector receiverNormal(const TeskContext& rc) {
  Vector g = rc.rayresult.gnormal;
  if (rc.rayresult.normalFlipped) g = -g;
  return rc.rayresult.backFace ? -g : g;
}

bool belowReceiver(const PhotoAreaLight& L, const TeskContext& rc, const Vector& d, float cosR) {
  // The small positive threshold makes grazing directions count as below.
  if (L.bumped_below_surface_check) return dotf(rc.getBumpedNormal(), d) < 1e-6f;
  return cosR < 1e-6f;
}

void packIrradiance(const Color& result, const Vector gradient[3], IrradSample& out) {
  packSharedExponent(result.r, result.g, result.b, out.raw);
  for (int k = 0; k < 3; k++) packSharedExponent(gradient[k].x, gradient[k].y, gradient[k].z, out.gradient[k]);
}

}  // namespace TUtils
