/*
 * Draws directions over the sun's disc and turns them into light along two paths. SunSampler does
 * the whole sample itself: it traces the shadow ray, calls the BRDF and sums the light for the
 * separate channels. SunLightSampler leaves the tracing to its caller: init stores the state of a
 * shading point, sample prepares a shadow ray, and result reads the traced opacity, so they must
 * run in that order. Both paths share the direction mapping, the disc density and a light colour
 * of twice sunLightColor.
 */
#include "lights/sunlight/SunLightSampler.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Turns shadow opacity into the share of light that passes, per channel. The floor at 0 keeps an
// opacity above 1 from giving negative light: (0.25, 1, 1.2) becomes (0.75, 0, 0).
Color clampedVisibility(const Color& o) {
  return Color(std::max(0.0f, 1 - o.r), std::max(0.0f, 1 - o.g), std::max(0.0f, 1 - o.b));
}

// The density of a disc sample against BRDF-sampled rays: the sky's disc
// weight uses the same (no disc in the sky: nothing to balance against).
float discSampleDensity(const _SkyData& sky, const TeskContext& rc) {
  // The first test also keeps the division below away from 1 - cos = 0. A cosine of 0.9999 gives a
  // density of about 10000.
  if (sky.cosSunRadius >= 0.999999f || sky.params.invisible || (rc.rayFlags & rayFlagGI)) return 1e18f;
  return 1.0f / (1.0f - sky.cosSunRadius);
}

}  // namespace

// Stepping cos theta evenly, not theta, spreads the directions uniformly over the disc's solid
// angle.
Vector sunDiscDirection(const Matrix& frame, float cosSunRadius, float u, float phi) {
  const float cosTheta = cosSunRadius + (1 - cosSunRadius) * u;
  // Rounding can lift cosTheta slightly above 1; without the max the root would give NaN.
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  const float a = twoPi * phi;
  return (frame[0] * std::sin(a) + frame[1] * std::cos(a)) * sinTheta + frame[2] * cosTheta;
}

namespace {

int channelCount(const Table<int>* list) { return list ? list->count() : 0; }

}  // namespace

SunSampler::SunSampler(const _SkyData& sky, TeskContext& rc, BRDFSampler& brdf, bool shadowsWanted,
                       bool atmospheric)
    : origin(SunLightOps::shadowOrigin(sky, rc)), params(&sky.params), lightColor(sky.sunLightColor * 2.0f),
      cosSunRadius(sky.cosSunRadius), probLight(discSampleDensity(sky, rc)), brdf(&brdf),
      flags(SunLightOps::affectFlagsAt(sky, rc)), shadows(SunLightOps::shadowsOn(sky, rc, shadowsWanted)),
      atmosShadows(atmospheric), frame(sky.sunFrame.m) {
  // A split evaluation calls the BRDF once for diffuse and once for specular. It is needed when a
  // contribution differs from 1 or when a part has its own channels. Raw channels do not ask for
  // it, as raw light is summed before the BRDF is called.
  split = std::fabs(params->diffuseContribution - 1) > 1e-6f || std::fabs(params->specularContribution - 1) > 1e-6f;
  hasRaw = channelCount(params->channelsRaw) > 0;
  hasDiffuse = channelCount(params->channelsDiffuse) > 0;
  hasSpecular = channelCount(params->channelsSpecular) > 0;
  split = split || hasDiffuse || hasSpecular;
}

Color SunSampler::evalSample(TeskContext& rc, TeskContext& shadow, float u) {
  const Vector d = sunDiscDirection(frame, cosSunRadius, u, getDMCValue(shadow, 1));
  const Vector n = rc.getBumpedNormal();
  // A direction at or below the bumped horizon ends here, before a ray is spent on it, and adds
  // nothing to the channel sums.
  if (dotf(d, n) < 1e-6f) return Color(0.0f);

  Color o(0.0f);
  if (shadows) {
    // There is no atmosphere to trace through: the atmospheric shadow is the
    // plain one.
    const unsigned saved = shadow.rayFlags;
    // The flag is set for this one ray; the saved flags go back right after the trace.
    if (!atmosShadows) shadow.rayFlags |= rayFlagInfiniteShadow;
    shadow.traceShadowRay(TraceRay(origin, d), 0, 1e18, &rc.rayresult);
    shadow.rayFlags = saved;
    o = shadow.shadowOpacity;
  }
  // The shadow colour fills in what the opacity takes away: at opacity 0.5 the result is half the
  // light plus half the shadow colour.
  Color lit = clampedVisibility(o) * lightColor;
  if (params->shadowColorTex) lit += params->shadowColorTex->getTexColor(rc).color * o;
  // Raw light has the cosine but no BRDF, contribution or affect flag in it.
  if (hasRaw) raw += lit * std::max(0.0f, dotf(n, d));

  // The BRDF's eval may change the colours it is given: it gets copies.
  if (!split) {
    Color un = lightColor;
    return brdf->eval(rc, d, lit, un, probLight, flags);
  }
  Color out;
  if (flags & lightFlagDiffuse) {
    const float k = params->diffuseContribution;
    Color l = lit * k, un = lightColor * k;
    const Color r = brdf->eval(rc, d, l, un, probLight, evalFlagDiffuse);
    if (hasDiffuse) diffuse += r;
    out += r;
  }
  if (flags & lightFlagSpecular) {
    const float k = params->specularContribution;
    Color l = lit * k, un = lightColor * k;
    const Color r = brdf->eval(rc, d, l, un, probLight, evalFlagSpecular);
    if (hasSpecular) specular += r;
    out += r;
  }
  return out;
}

// Scales the BRDF's light and the channel sums together so that they stay in step. Light that
// evalSample adds to the sums afterwards is not covered by the factor.
void SunSampler::scale(float k) {
  brdf->multiplyLight(k);
  if (hasRaw) raw *= k;
  if (hasDiffuse) diffuse *= k;
  if (hasSpecular) specular *= k;
}

int SunLightSampler::getSubdivs() { return skyData->cosSunRadius > 0.999999f ? 0 : skyData->params.shadowSubdivs; }

// Returns null when there is nothing to sample: the disc is below the horizon, the BRDF's light
// multiplier is shorter than 1e-6, or no shadow context could be made. The two tests come first so
// that no context is spawned in vain.
TeskContext* SunLightSampler::init(TeskContext& rc, BRDFSampler& brdf, int& samplerIdOut, int& inOutFlags) {
  const _SkyData& sky = *skyData;
  if (SunLightOps::discBelowHorizon(sky, rc.getBumpedNormal())) return nullptr;
  Color doubled = sky.sunLightColor * 2.0f;
  const Color m = brdf.getLightMult(doubled);
  if (m.r * m.r + m.g * m.g + m.b * m.b < 1e-12f) return nullptr;
  TeskContext* shadow = rc.spawnShadowContext(2, m, rayFlagShadow, sky.params.sunDir);
  if (!shadow) return nullptr;
  if (setupProc) setupProc->setupContext(*shadow);
  samplerIdOut = SunLightOps::sunSamplerId;
  flags = SunLightOps::affectFlagsAt(sky, rc) | lightFlagForceShadows;
  // This path has no request from a caller, so true is passed and the record's and the render's
  // switches decide. sample reads the flag again to choose whether a ray is needed.
  if (!SunLightOps::shadowsOn(sky, rc, true)) flags &= ~lightFlagForceShadows;
  inOutFlags = flags;
  origin = SunLightOps::shadowOrigin(sky, rc);
  frame = sky.sunFrame.m;
  probLight = discSampleDensity(sky, rc);
  return shadow;
}

// Fills the shadow context but traces nothing. A return of 0 leaves the context and shadowTexColor
// as they were, so result belongs to a sample that returned 1.
float SunLightSampler::sample(TeskContext& rc, TeskContext& shadow, float u) {
  const Vector d = sunDiscDirection(frame, skyData->cosSunRadius, u, LightSampler::getDMCParam(this, shadow, 1));
  if (dotf(d, rc.getBumpedNormal()) < 1e-6f) return 0;
  // Looked up here because result is not given the shading context.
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
  // Projects the ray origin along the sun direction onto the plane through the sun frame's origin:
  // local (3, 4, -100) becomes (3, 4, 0).
  Vector local = skyData->sunFrameInverse.transformPoint(p);
  local.z = 0;
  out.point = skyData->sunFrame.transformPoint(local);
  out.normal = Vector(0, 0, 0);
  out.dir = shadow.shadowSegment;
  out.diffuseContribution = skyData->params.diffuseContribution;
  out.specularContribution = skyData->params.specularContribution;
}

void SunLightSampler::getSamplePdfs(TeskContext& rc, float& weight, float& pdf) {
  weight = 1;
  const TracePoint& o = rc.rayOrigin;
  const float inside = SunLightOps::insideDisc(*skyData, o.toVector());
  // Outside the photon radius insideDisc gives 0, which is replaced by a huge density. With a
  // radius of 50 the inside value is 1 / 7854, about 0.000127.
  pdf = inside > 0 ? inside : 1e18f;
}

}  // namespace TUtils
