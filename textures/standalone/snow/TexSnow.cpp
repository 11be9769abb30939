/*
 * Lays a snow colour over a surface colour according to how far the y of the hit's normal rises
 * above a threshold. frameBegin prepares threshold and depthDecay, which colorAt reads at each
 * hit; snowWeight turns rise, decay and thickness into the weight of the mix.
 */
#include "textures/standalone/snow/TexSnow.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/TextureInputs.h"

#include <cmath>

namespace TUtils {

namespace {
const AColor snowFallback(1, 1, 1, 1);
const AColor surfaceFallback(0.5f, 0, 0, 1);
constexpr float thicknessFallback = 1.0f;
}  // namespace

void TexSnow::declareParams(ParamBlock<TexSnow> p) {
  using T = TexSnow;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Texture("snow_tex").bind(&T::snowTex);
  p.Texture("surface_tex").bind(&T::surfaceTex);
  p.TextureFloat("threshold").bind(&T::thresholdTex);
  p.TextureFloat("depth_decay").bind(&T::decayTex);
  p.TextureFloat("thickness").bind(&T::thicknessTex);
}

void TexSnow::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  threshold.frameBegin(renderer, "TexSnow", this);
  depthDecay.frameBegin(renderer, "TexSnow", this);
}

float TexSnow::snowWeight(float y, float t, float k, float h) {
  // Written as a negated comparison so that a NaN also gives no snow.
  if (!(y > t)) return 0;
  const float d = (y - t) * k;
  // A negative decay has no root: no snow, as at the threshold itself.
  if (!(d > 0)) return 0;
  // Grows from 0 towards h without reaching it. With y = 1, t = 0.5 and k = 2, d is 1 and the
  // weight is (1 - 1/3) * h.
  return (1.0f - 1.0f / (2.0f * d * std::sqrt(d) + 1.0f)) * h;
}

AColor TexSnow::colorAt(TeskContext& rc, const Vector&) {
  const AColor b = colorOr(surfaceTex, rc, surfaceFallback);
  const float t = threshold.at(thresholdTex, rc);
  const float y = rc.rayresult.normal.y;
  // Leaves before the decay, thickness and snow textures are evaluated, as they can't matter here.
  if (!(y > t)) return b;
  const float k = depthDecay.at(decayTex, rc);
  const float h = thicknessTex ? thicknessTex->getTexFloat(rc) : thicknessFallback;
  return mixColors(colorOr(snowTex, rc, snowFallback), b, snowWeight(y, t, k, h));
}

void TexSnow::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{snowTex, snowFallback}, {surfaceTex, surfaceFallback}}, lo, hi);
}

namespace {
PluginClassDesc<TexSnow> snowDesc(200801120, "TexSnow", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexSnow", "Snow texture plugin for Tesk", &snowDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
