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
    RenderChannelWriter& out = *rc.channels;
    for (int i = 0; i < channels.count(); i++) out.writeChannel(channels[i], result);
    // The raw and diffuse channels hold the omni step's values: blend each with
    // the plain term; the specular ones keep the omni's (the plain term has none).
    auto blendStored = [&](const Table<int>& ids) {
      for (int i = 0; i < ids.count(); i++) {
        Color v(0.0f);
        out.readChannel(ids[i], v);
        out.writeChannel(ids[i], v * a + A * (1 - a));
      }
    };
    blendStored(channels_raw);
    blendStored(channels_diffuse);
  }
  return result;
}

}  // namespace TUtils
