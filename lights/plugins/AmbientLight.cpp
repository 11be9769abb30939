#include "lights/plugins/AmbientLight.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

namespace {
constexpr float defaultAmbientShade = 0.45f;
}

void AmbientLight::declareParams(ParamBlock<AmbientLight> p) {
  OmniLight::declareParams(p);
  p.TextureFloat("ambient_shade", defaultAmbientShade).bind(&AmbientLight::ambient_shade);
}

void AmbientLight::frameBegin(TeskRenderer* r) {
  OmniLight::frameBegin(r);
  // A plain number for the texture parameter is the blend everywhere.
  ambientShadeValue = defaultAmbientShade;
  if (TeskPluginParameter* given = givenValue(*this, ambient_shade))
    if (!given->getPlugin(0, 0)) ambientShadeValue = given->getFloat(0, 0);
}

float AmbientLight::ambientShadeAt(TeskContext& rc) const {
  return ambient_shade ? ambient_shade->getTexFloat(rc) : ambientShadeValue;
}

Color AmbientLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  const float a = ambientShadeAt(rc);
  const Color D = illuminateOmni(rc, brdf, irradiance);
  if (!enabled) return D;
  Color c = lightColorAt(rc), u = c;
  const Color A = brdf.eval(rc, rc.getBumpedNormal(), c, u, 1e18f, evalFlagDiffuse);
  const Color result = D * a + A * (1 - a);
  if (rc.channels) {
    // The channels of the omni step hold its values; blend them as the result.
    for (int i = 0; i < channels.count(); i++) rc.channels->writeChannel(channels[i], result);
  }
  return result;
}

}  // namespace TUtils
