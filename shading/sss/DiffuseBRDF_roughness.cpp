/*
 * Gives the plain diffuse shading and light manager answers that the subsurface BSDF builds on.
 * After init has filled the object for one hit, eval answers single light samples, while
 * traceForward writes the indirect part alone. Without a light manager, samples go unweighed and
 * indirect light is black.
 */
#include "shading/sss/DiffuseBRDF_roughness.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskGlobalLightManager.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

Vector sssShadingNormal(const TeskContext& rc) {
  return rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
}

bool sssWeighsLightSamples(const TeskContext& rc) {
  TeskGlobalLightManager* manager = TeskGlobalLightManager::of(rc.renderer);
  return manager && manager->weighsLightSamples(rc);
}

Color sssIndirectIllumination(TeskContext& rc, const Color& weight) {
  TeskGlobalLightManager* manager = TeskGlobalLightManager::of(rc.renderer);
  return manager ? manager->evalIndirect(rc, weight) : Color(0.0f);
}

void DiffuseBRDF_roughness::init(const TeskContext& rc, const Color& diffuse) {
  color = diffuse;
  weighLights = sssWeighsLightSamples(rc) ? 1 : 0;
  roughness = 0;
  two_sided = 1;
  normal = sssShadingNormal(rc);
}

Color DiffuseBRDF_roughness::getDiffuseColor(Color& lightMult) {
  // The product is taken before lightMult is cleared; the multiplier is used up whole.
  const Color c = color * lightMult;
  lightMult = Color(0.0f);
  return c;
}

Color DiffuseBRDF_roughness::eval(const TeskContext&, const Vector& direction, Color& lightColor,
                                  Color& origLightColor, float probLight, int flags) {
  Color result(0.0f);
  if (flags & evalFlagDiffuse) {
    const double c = std::max(0.0, dotd(direction, normal));
    // The factor (2 - roughness) / 2 keeps the hemisphere integral at pi: roughness 0 gives the
    // plain cosine, 0.5 gives 0.75 times its square root.
    double f = std::pow(c, 1.0 - roughness) * (2.0 - roughness) * 0.5;
    if (weighLights) {
      // In double: the probability 1e18 of a direction only the light samples squares past a float.
      const double p2 = double(probLight) * probLight, denom = 4 * c * c + p2;
      // With c = 0.5 and probLight = 1 the weight is 1 / (1 + 1) = 0.5. A zero denominator, a
      // grazing direction of probability 0, yields black.
      f = denom > 0 ? f * p2 / denom : 0.0;
    }
    result = color * lightColor * float(f);
  }
  lightColor = origLightColor = Color(0.0f);
  return result;
}

void DiffuseBRDF_roughness::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = doDiffuse ? sssIndirectIllumination(rc, color) : Color(0.0f);
  r.transparency = Color(0.0f);
  r.alpha = Color(1.0f);
  r.alphaTransparency = Color(0.0f);
}

BRDFSampler* DiffuseBRDF_roughness::getBRDF(BSDFSide side) {
  if (side == bsdfSideFront || two_sided) return this;
  return nullptr;
}

}  // namespace TUtils
