/*
 * Gives hair strands their shared diffuse colour, alpha and light attenuation. getBRDF sets pass
 * for the chosen side and getDiffuseColor and passLight then scale by it, so getBRDF has to come
 * first.
 */
#include "shading/materials/brdfhair/HairBSDFBase.h"

#include "platform/core/TeskContext.h"

#include <algorithm>

namespace TUtils {

Color HairBSDFBase::getDiffuseColor(Color& lightMult) {
  const Color c = diffuse * lightMult;
  // The colour is taken before lightMult shrinks, so pass dims only what uses lightMult
  // afterwards.
  lightMult = lightMult * pass;
  return c;
}

void HairBSDFBase::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = doDiffuse ? diffuse * rc.evalDiffuse() : Color(0.0f);
  r.transparency = transparency;
  r.alpha = Color(std::max(0.0f, 1 - transparency.r), std::max(0.0f, 1 - transparency.g),
                  std::max(0.0f, 1 - transparency.b));
  r.alphaTransparency = transparency;
}

BRDFSampler* HairBSDFBase::getBRDF(BSDFSide side) {
  const auto front = [](float t) { return (t + 1) * 0.5f; };
  const auto back = [](float t) { return 2 * t / (t + 1); };
  const Color& t = transparency;
  // A component t = 0.5 gives 0.75 in front and 2/3 behind, whose product is 0.5.
  pass = side == bsdfSideFront ? Color(front(t.r), front(t.g), front(t.b)) : Color(back(t.r), back(t.g), back(t.b));
  return this;
}

void HairBSDFBase::passLight(Color& lightColor, Color& origLightColor) const {
  lightColor = lightColor * pass;
  origLightColor = origLightColor * pass;
}

}  // namespace TUtils
