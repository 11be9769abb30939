/*
 * Serves the core's sample-by-sample path for one shading point. newSampler fills in the light,
 * colours and attenuation; init then tests the cut-off, spawns the shadow context and settles the
 * flags. After that, sample chooses a point on the light and leaves a shadow ray in the context,
 * and result turns the opacity found there into colour. result reads the segment that the last
 * sample call stored, so the two must alternate in that order.
 */
#include "lights/framework/PhotoPointLightSampler.h"

#include "lights/framework/PhotoPointLight.h"
#include "platform/core/TeskContext.h"

#include <algorithm>

namespace TUtils {

// Null means that the light adds nothing here. The enabled and cut-off tests come before the
// spawn, so an early exit leaves no shadow context to release.
TeskContext* PhotoPointLightSampler::init(TeskContext& rc, BRDFSampler&, int& samplerIdOut, int& inOutFlags) {
  PhotoPointLight& L = *light;
  if (!L.enabled) return nullptr;
  if (L.belowCutoff(lightColor, attenuation)) return nullptr;
  TeskContext* shadow = rc.spawnShadowContext(L.softShadows ? 2 : 1, lightColor, rayFlagShadow, rc.getBumpedNormal());
  if (!shadow) return nullptr;
  shadow->shadowLight = static_cast<LightInterface*>(&L);
  origin = L.shadowOrigin(rc);
  // The force-shadows bit comes from the caller alone: the light's own copy is masked out first.
  // The other bits are the light's.
  flags = (L.affectFlags & ~lightFlagForceShadows) | (inOutFlags & lightFlagForceShadows);
  flags = L.sampleFlags(rc, flags);
  inOutFlags = flags;
  // Only the reported flags lose the bit; the member keeps it, and sample and result go by the
  // member.
  if (!L.shadowsOn()) inOutFlags &= ~lightFlagForceShadows;
  samplerIdOut = L.samplerId;
  if (!L.areaSpeculars) {
    pointDir = L.getLightVector(rc);
    const float len = pointDir.length();
    if (len > 1e-12f) pointDir = pointDir / len;
  }
  return shadow;
}

// Returns 0 when the sample gives no light and 1 when it does. A hard light uses u = v = 0
// whatever the core passes in.
float PhotoPointLightSampler::sample(TeskContext& rc, TeskContext& shadow, float u) {
  PhotoPointLight& L = *light;
  float weight = 1;
  const float v = L.softShadows ? LightSampler::getDMCParam(this, shadow, 1) : 0.0f;
  if (!L.softShadows) u = 0;
  segment = L.sampleShadowPoint(rc, origin, u, v, weight, nullptr);
  // A point on the light that is behind the unbumped surface, or almost level with it, can't light
  // it.
  if (dotf(segment, rc.getUnbumpedNormal()) < 1e-6f) return 0;
  if (L.isInBeam(PhotoPointLight::shadingPoint(rc)) == 0) return 0;
  // With shadows off the sample still contributes, unshadowed: no ray.
  if (!L.shadowsOn() && !(flags & lightFlagForceShadows)) return 1;
  const float len = segment.length();
  shadow.shadowRay = TraceRay(origin, len > 0 ? segment / len : segment);
  shadow.shadowSegment = segment;
  shadow.shadowStart = 0;
  shadow.shadowEnd = weight;
  shadow.shadowRayPrepared = true;
  return 1;
}

// Blends light and shadow colour by visibility V, then attenuates. With opacity 0.75, light 1,
// shadow colour 0.2 and attenuation 0.5, V is 0.25 and the result (0.25 + 0.2 * 0.75) * 0.5 = 0.2.
// The clamps keep an opacity above 1 from giving negative light.
void PhotoPointLightSampler::result(TeskContext& shadow, LightSample& out) {
  PhotoPointLight& L = *light;
  Color V(1.0f);
  if (L.shadowsOn() || (flags & lightFlagForceShadows)) {
    const Color& o = shadow.shadowOpacity;
    V = Color(std::max(0.0f, 1 - o.r), std::max(0.0f, 1 - o.g), std::max(0.0f, 1 - o.b));
  }
  const Color k = shadowColor;
  const Color& c = lightColor;
  const Color& a = attenuation;
  out.color = Color((c.r * V.r + k.r * std::max(0.0f, 1 - V.r)) * a.r, (c.g * V.g + k.g * std::max(0.0f, 1 - V.g)) * a.g,
                    (c.b * V.b + k.b * std::max(0.0f, 1 - V.b)) * a.b);
  out.unshadowed = c * a;
  out.density = 1e18f;
  out.flags = flags;
  out.point = Vector(float(origin.x + segment.x), float(origin.y + segment.y), float(origin.z + segment.z));
  out.normal = Vector(0, 0, 0);
  const float len = segment.length();
  // Without areaSpeculars each sample reports the direction to the centre that init stored, so
  // highlights don't spread with the light's radius.
  out.dir = L.areaSpeculars ? (len > 0 ? segment / len : segment) : pointDir;
  out.diffuseContribution = L.diffuse_contribution;
  out.specularContribution = L.specular_contribution;
}

void PhotoPointLightSampler::getSamplePdfs(TeskContext& rc, float& weight, float& pdf) {
  light->getSamplePdfs(rc, weight, pdf);
}

}  // namespace TUtils
