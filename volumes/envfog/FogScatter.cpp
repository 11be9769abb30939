/*
 * Lights one fog point at a time. scatteredLight overwrites the context's hit with a synthetic
 * one, has the core light MyWhiteBRDF there and adds indirect light, but does not put the old hit
 * back. FogPoints therefore provides the context to move, and must outlive the shading done on it.
 * ScatterSampler chooses the point by a random free path before calling scatteredLight.
 */
#include "volumes/envfog/FogScatter.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskGlobalLightManager.h"

#include <cmath>

namespace TeskEnvFog {

namespace {

// The density of the phase function's light samples, and its own.
constexpr float lightWeight = 0.25f;
constexpr float ownDensity = 0.5f;
constexpr int evalFlagDivideByExtinction = 4;

}  // namespace

Color MyWhiteBRDF::eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                        float probLight, int flags) {
  Color result(0.0f);
  if (dotf(direction, rc.rayresult.normal) >= 0 && (flags & evalFlagDiffuse)) {
    float w = lightWeight;
    if (rc.getOptions().lightMIS) {
      const float p2 = probLight * probLight;
      // With probLight 0.5, p2 is 0.25 and w is 0.25 * 0.25 / 0.5 = 0.125; a large probLight
      // brings w close to 0.25.
      w = lightWeight * p2 / (lightWeight + p2);
    }
    result = color * lightColor * w;
    if (flags & evalFlagDivideByExtinction) result = result * (1.0f / (ownDensity * extinction));
  }
  // Both are cleared even when the direction or the flags ruled the light out.
  lightColor = Color(0.0f);
  origLightColor = Color(0.0f);
  return result;
}

void MyWhiteBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = doDiffuse ? rc.evalDiffuse() : Color(0.0f);
  r.transparency = Color(0.0f);
  r.alpha = Color(1.0f);
  r.alphaTransparency = Color(0.0f);
}

Color scatteredLight(TeskContext& context, const Vector& p, const Color& color, float extinction,
                     TeskShadeData* shadeData) {
  TeskHitResult& hit = context.rayresult;
  hit.hitPoint = TracePoint(p.x, p.y, p.z);
  hit.normal = hit.gnormal = hit.diffuseNormal = -context.rayDir;
  hit.backFace = 0;
  hit.shadeData = shadeData;
  context.currentPoint = context.referencePoint = hit.hitPoint;
  context.hitFlags = hitFlagOther;
  MyWhiteBRDF white(color, extinction);
  Color light = context.evalLight(white);
  if (TeskGlobalLightManager* gi = TeskGlobalLightManager::of(context.renderer))
    light += gi->evalIndirect(context, Color(1.0f)) * color;
  return light;
}

// Members initialise in declaration order, so child must stay declared before at.
FogPoints::FogPoints(TeskContext& calling, TeskShadeData* shadeData, bool scatterGI)
    : calling(calling), child(calling.newSameContext(sameContextOnRay)), at(child ? child : &calling) {
  if (child) {
    child->rayFlags |= rayFlagSeesEnvironment | rayFlagSetupContext | (scatterGI ? 0u : unsigned(rayFlagNoIndirect));
    child->rayresult.shadeData = shadeData;
    return;
  }
  // Reached only without a child: the fog points will overwrite the caller's own state, so it is
  // saved for the destructor.
  hit = calling.rayresult;
  hitFlags = calling.hitFlags;
  sampleIndex = calling.sampleIndex;
  current = calling.currentPoint;
  reference = calling.referencePoint;
  sampling = calling.sampling;
}

FogPoints::~FogPoints() {
  if (child) {
    calling.releaseContext(child);
    return;
  }
  calling.rayresult = hit;
  calling.hitFlags = hitFlags;
  calling.sampleIndex = sampleIndex;
  calling.currentPoint = current;
  calling.referencePoint = reference;
  calling.sampling = sampling;
}

Color ScatterSampler::sample(TeskContext&, TeskContext& points, float u, float& weight) {
  samples++;
  weight = 1;
  const float s = -std::log(u) / sigma;
  // For u 0.5 and sigma 0.1, s is about 6.93: inside a length of 10, past one of 5. The negated
  // test also turns away an infinite or NaN s, as from u = 0.
  if (!(s <= length)) return Color(0.0f);
  const Color light = scatteredLight(points, a + d * (s / length), color, sigma, shadeData);
  scattered += 1.0f;
  return light;
}

}  // namespace TeskEnvFog
