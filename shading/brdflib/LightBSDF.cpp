/*
 * Shades a surface whose colour its creator has fixed: light samples add nothing and are only
 * dimmed by the transparency for the layers below. traceForward starts no rays; it writes the
 * result straight into the context. No method here changes a field, so once they are filled the
 * calls need no order.
 */
#include "shading/brdflib/LightBSDF.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/BSDFSideRule.h"

#include <algorithm>

namespace TUtils {

Color LightBSDF::getDiffuseColor(Color& lightMult) {
  lightMult = lightMult * transparency;
  return Color(0.0f);
}

Color LightBSDF::eval(const TeskContext&, const Vector&, Color& lightColor, Color& origLightColor, float, int) {
  lightColor = lightColor * transparency;
  origLightColor = origLightColor * transparency;
  return Color(0.0f);
}

Color LightBSDF::getTransparency(const TeskContext& rc) {
  return (rc.rayFlags & rayFlagNoTransparency) ? Color(0.0f) : transparency;
}

Color LightBSDF::getSelfIllumination(const TeskContext&) {
  return (!backSide || sideSelect) ? lightColor : Color(0.0f);
}

void LightBSDF::traceForward(TeskContext& rc, int) {
  ShadeResult& r = rc.mtlresult;
  r.color = (!backSide || emitOnBack) ? lightColor : Color(0.0f);
  r.transparency = transparency;
  // Clamped per channel, so a transparency of 1.2 gives alpha 0 rather than -0.2, and 0.3 gives
  // 0.7.
  r.alpha = Color(std::max(0.0f, 1 - transparency.r), std::max(0.0f, 1 - transparency.g),
                  std::max(0.0f, 1 - transparency.b));
  r.alphaTransparency = transparency;
  if (rc.channels) {
    rc.channels->writeChannel(channelSelfIllumination, r.color);
    if (extraChannels)
      for (int i = 0; i < numExtraChannels; i++) rc.channels->writeChannelExtra(extraChannels[i], r.color);
  }
}

BRDFSampler* LightBSDF::getBRDF(BSDFSide side) {
  return bsdfAnswersSide(sideSelect, backSide, side) ? this : nullptr;
}

}  // namespace TUtils
