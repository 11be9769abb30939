/*
 * Samples the solid cone of the sun's disc to light a shading point, along two routes. SunSampler
 * traces and shades a sample in one call, while SunLightSampler leaves the tracing to its caller
 * and works in steps: init, then sample, then result. Both routes take directions from
 * sunDiscDirection and share one disc density, so that their results agree. In the stepped route
 * init must come first, since it stores the origin, frame, flags and density that sample and
 * result read; sample in turn leaves the shadow colour and the prepared ray for result.
 */
#include "lights/sunsky/SunLightSampler.h"

#include "framework/base/MathConstants.h"
#include "lights/sunsky/SunLight.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Each channel stops at 0, because an opacity above 1 would otherwise subtract light: opacity
// (0.25, 1, 1.5) gives (0.75, 0, 0).
Color clampedVisibility(const Color& o) {
  return Color(std::max(0.0f, 1 - o.r), std::max(0.0f, 1 - o.g), std::max(0.0f, 1 - o.b));
}

// The density of a disc sample against BRDF-sampled rays: the sky's disc
// weight uses the same (no disc in the sky: nothing to balance against).
float discSampleDensity(const _SkyData& sky, const TeskContext& rc) {
  // This exit also keeps the division below away from a zero divisor when the disc shrinks to a
  // point.
  if (sky.cosSunRadius >= 0.999999f || sky.params.invisible || (rc.rayFlags & rayFlagGI)) return 1e18f;
  // With a cosine of 0.99998914 this is about 92,000. The cone's solid angle is 2 pi (1 - cos), so
  // the value leaves out the factor 2 pi.
  return 1.0f / (1.0f - sky.cosSunRadius);
}

}  // namespace

Vector sunDiscDirection(const Matrix& frame, float cosSunRadius, float u, float phi) {
  // Equal steps in the cosine cover equal solid angles, so a uniform u spreads samples evenly over
  // the disc: u = 0 lies on the rim, u = 1 on the axis frame[2].
  const float cosTheta = cosSunRadius + (1 - cosSunRadius) * u;
  // Rounding can push cosTheta just past 1, and the clamp keeps the root from becoming NaN.
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  const float a = twoPi * phi;
  return (frame[0] * std::sin(a) + frame[1] * std::cos(a)) * sinTheta + frame[2] * cosTheta;
}

SunSampler::SunSampler(SunLight& light, TeskContext& rc, BRDFSampler& brdf)
    : light(light), origin(light.shadowOrigin(rc)), params(&light.skyData->params),
      lightColor(light.skyData->sunLightColor * 2.0f), cosSunRadius(light.skyData->cosSunRadius),
      probLight(discSampleDensity(*light.skyData, rc)), brdf(&brdf), flags(light.affectFlagsAt(rc)),
      shadows(light.shadowsOn()), atmosShadows(light.atmosShadows), frame(light.skyData->sunFrame.m) {
  // One BRDF call serves both parts unless a contribution differs from 1 or a diffuse or specular
  // channel needs its own sum.
  split = std::fabs(light.diffuseContribution - 1) > 1e-6f || std::fabs(light.specularContribution - 1) > 1e-6f;
  hasRaw = light.channelIdsRaw.count() > 0;
  hasDiffuse = light.channelIdsDiffuse.count() > 0;
  hasSpecular = light.channelIdsSpecular.count() > 0;
  split = split || hasDiffuse || hasSpecular;
}

Color SunSampler::evalSample(TeskContext& rc, TeskContext& shadow, float u) {
  const Vector d = sunDiscDirection(frame, cosSunRadius, u, getDMCValue(shadow, 1));
  const Vector n = rc.getBumpedNormal();
  if (dotf(d, n) < 1e-6f) return Color(0.0f);

  Color o(0.0f);
  if (shadows) {
    // There is no atmosphere to trace through: the atmospheric shadow is the
    // plain one.
    const unsigned saved = shadow.rayFlags;
    // The flag holds for this one trace; the saved flags are put back so that it does not leak
    // into later use of the context.
    if (!atmosShadows) shadow.rayFlags |= rayFlagInfiniteShadow;
    shadow.traceShadowRay(TraceRay(origin, d), 0, 1e18, &rc.rayresult);
    shadow.rayFlags = saved;
    o = shadow.shadowOpacity;
  }
  Color lit = clampedVisibility(o) * lightColor;
  // The shadow colour is weighted by the opacity and not by the sun's colour, so it appears just
  // where light is blocked.
  if (params->shadowColorTex) lit += params->shadowColorTex->getTexColor(rc).color * o;
  // The raw sum takes the cosine but no BRDF, and is gathered before the split so that both
  // branches feed it.
  if (hasRaw) raw += lit * std::max(0.0f, dotf(n, d));

  // The BRDF's eval may change the colours it is given: it gets copies.
  if (!split) {
    Color un = lightColor;
    return brdf->eval(rc, d, lit, un, probLight, flags);
  }
  Color out;
  if (flags & lightFlagDiffuse) {
    const float k = light.diffuseContribution;
    Color l = lit * k, un = lightColor * k;
    const Color r = brdf->eval(rc, d, l, un, probLight, evalFlagDiffuse);
    if (hasDiffuse) diffuse += r;
    out += r;
  }
  if (flags & lightFlagSpecular) {
    const float k = light.specularContribution;
    Color l = lit * k, un = lightColor * k;
    const Color r = brdf->eval(rc, d, l, un, probLight, evalFlagSpecular);
    if (hasSpecular) specular += r;
    out += r;
  }
  return out;
}

// The BRDF's own sum and the channel sums must be scaled by the same factor, or the channels would
// no longer match the result.
void SunSampler::scale(float k) {
  brdf->multiplyLight(k);
  if (hasRaw) raw *= k;
  if (hasDiffuse) diffuse *= k;
  if (hasSpecular) specular *= k;
}

int SunLightSampler::getSubdivs() { return skyData->cosSunRadius > 0.999999f ? 0 : skyData->params.shadowSubdivs; }

// Returns null, with both output arguments untouched, if the disc is below the horizon, the BRDF's
// multiplier is shorter than 1e-6 or no shadow context can be had.
TeskContext* SunLightSampler::init(TeskContext& rc, BRDFSampler& brdf, int& samplerIdOut, int& inOutFlags) {
  SunLight& L = *light;
  if (L.discBelowHorizon(rc.getBumpedNormal())) return nullptr;
  Color doubled = skyData->sunLightColor * 2.0f;
  const Color m = brdf.getLightMult(doubled);
  if (m.r * m.r + m.g * m.g + m.b * m.b < 1e-12f) return nullptr;
  TeskContext* shadow = rc.spawnShadowContext(2, m, rayFlagShadow, skyData->params.sunDir);
  if (!shadow) return nullptr;
  shadow->shadowLight = static_cast<LightInterface*>(&L);
  samplerIdOut = SunLight::sunSamplerId;
  flags = L.affectFlagsAt(rc) | lightFlagForceShadows;
  // Clearing comes after the flag was set above, so it also removes a bit that affectFlagsAt may
  // have returned.
  if (!L.shadowsOn()) flags &= ~lightFlagForceShadows;
  inOutFlags = flags;
  origin = L.shadowOrigin(rc);
  frame = skyData->sunFrame.m;
  probLight = discSampleDensity(*skyData, rc);
  return shadow;
}

float SunLightSampler::sample(TeskContext& rc, TeskContext& shadow, float u) {
  const Vector d = sunDiscDirection(frame, skyData->cosSunRadius, u, LightSampler::getDMCParam(this, shadow, 1));
  // On 0 nothing has been written to the shadow context or to shadowTexColor, so both still hold
  // their earlier values.
  if (dotf(d, rc.getBumpedNormal()) < 1e-6f) return 0;
  // Looked up here because result gets the shadow context but not the shading context.
  shadowTexColor = skyData->params.shadowColorTex ? skyData->params.shadowColorTex->getTexColor(rc).color : Color(0.0f);
  shadow.shadowRay = TraceRay(origin, d);
  shadow.shadowSegment = d;
  shadow.shadowStart = 0;
  shadow.shadowEnd = 1e18;
  setReflectDerivs(rc, shadow, d, 1, 1e18f);
  // Without shadows the sample counts unshadowed: no ray.
  shadow.shadowRayPrepared = (flags & lightFlagForceShadows) != 0;
  return 1;
}

void SunLightSampler::result(TeskContext& shadow, LightSample& out) {
  const Color o = shadow.shadowRayPrepared ? shadow.shadowOpacity : Color(0.0f);
  const Color doubled = skyData->sunLightColor * 2.0f;
  out.color = clampedVisibility(o) * doubled + shadowTexColor * o;
  out.unshadowed = doubled;
  // The disc's density, as illuminate gives it, so that a BRDF-sampled ray
  // that sees the disc in the sky is not counted twice.
  out.density = probLight;
  out.flags = flags & (lightFlagDiffuse | lightFlagSpecular);
  const Vector p = origin.toVector();
  // Drops the shading origin along the sun's axis onto the plane z = 0 of the sun's frame, which
  // gives a directional light a point to report.
  Vector local = skyData->sunFrameInverse.transformPoint(p);
  local.z = 0;
  out.point = skyData->sunFrame.transformPoint(local);
  out.normal = Vector(0, 0, 0);
  out.dir = shadow.shadowSegment;
  out.diffuseContribution = light->diffuseContribution;
  out.specularContribution = light->specularContribution;
}

void SunLightSampler::getSamplePdfs(TeskContext& rc, float& weight, float& pdf) {
  weight = 1;
  const TracePoint& o = rc.rayOrigin;
  pdf = light->discDensity(o.toVector(), 1e18f);
}

}  // namespace TUtils
