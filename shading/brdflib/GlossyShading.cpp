/*
 * Supplies the light weight, mirror direction and ray flags for glossy lobes, and turns an exit
 * colour or a map's answer into the shading result. Both shading paths go through shadeGlossyColor
 * before writeGlossyChannels, because the result channel is read back from rc.mtlresult.
 */
#include "shading/brdflib/GlossyShading.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"

#include <algorithm>

namespace TUtils {

float glossyLightWeight(float h, float probLight) {
  if (!(h > 0)) return 0;
  // h p / (h^2 + p) as h / (h^2 / p + 1), so that a huge or unlimited light
  // probability gives h rather than inf / inf.
  const double p = double(probLight) * probLight;
  if (!(p > 0)) return 0;
  // With h = 2 and probLight = 2, p is 4 and the weight is 0.5 * 2 / (4 / 4 + 1) = 0.5; an
  // unlimited probability gives 1.
  return float(0.5 * h / (double(h) * h / p + 1));
}

Vector glossyMirrorDirection(const Vector& D, const Vector& N, const Vector& Ng) {
  Vector R = D - N * float(2 * dotd(D, N));
  // A tilted shading normal can send the mirror ray through the surface. With Ng = (0, 0, 1), D =
  // (0.8, 0, -0.6) and N = (0.6, 0, 0.8), R equals D; mirroring about Ng gives (0.8, 0, 0.6)
  // instead.
  if (-dotd(D, Ng) * dotd(R, Ng) < 0) R = D - Ng * float(2 * dotd(D, Ng));
  return R;
}

unsigned glossyChildFlags(const TeskContext& rc, int giFlagsMode) {
  constexpr unsigned glossyReflection = rayFlagSeesEnvironment | rayFlagGlossy | rayFlagReflection;
  if (giFlagsMode == 0) return glossyReflection;
  unsigned flags = (giFlagsMode == 2 || rc.giDepth > 0) ? glossyReflection | rayFlagGI : glossyReflection;
  if (!rc.getOptions().reflectGI) flags |= rayFlagNoSpecular;
  return flags;
}

void writeGlossyChannels(TeskContext& rc, BRDFSampler& brdf, const Color& result, const Color& filter,
                         const Color& raw) {
  const RenderChannelsInfo* ch = brdf.getRenderChannels();
  if (!ch || !rc.channels) return;
  if (ch->resultChannel != -1) rc.channels->writeChannel(ch->resultChannel, result);
  if (ch->filterChannel != -1) rc.channels->writeChannel(ch->filterChannel, filter);
  if (ch->rawChannel != -1) rc.channels->writeChannel(ch->rawChannel, raw);
}

namespace {

void shadeGlossyColor(TeskContext& rc, BRDFSampler& brdf, const Color& color) {
  ShadeResult& r = rc.mtlresult;
  const Color t = brdf.getTransparency(rc);
  r.transparency = t;
  r.color = color;
  // Opacity is what transparency leaves over: 0.3 gives 0.7, and a transparency above 1 gives 0
  // rather than a negative alpha.
  r.alpha = brdf.getAlphaContribution(rc, Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g),
                                                std::max(0.0f, 1 - t.b)));
  r.alphaTransparency = t;
}

}  // namespace

void shadeGlossyExit(TeskContext& rc, BRDFSampler& brdf, const Color& exitColor, const Color& filter) {
  shadeGlossyColor(rc, brdf, exitColor * filter);
  writeGlossyChannels(rc, brdf, rc.mtlresult.color, filter, exitColor);
}

void shadeGlossyFromMap(TeskContext& rc, BRDFSampler& brdf, GlossyInterpolationMap& map, int pass, float exponent,
                        const Color& filter) {
  GlossyIrrIntegrator integrator(&brdf, pass, filter, brdf.getSubdivs(rc));
  const Color traced = map.interpolate(rc, integrator, exponent, filter);
  // Faded before the filter is applied, so that the raw channel times the filter still equals the
  // result channel.
  const Color faded = brdf.filterTracedColor(rc, traced);
  shadeGlossyColor(rc, brdf, faded * filter);
  writeGlossyChannels(rc, brdf, rc.mtlresult.color, filter, faded);
}

}  // namespace TUtils
