#include "textures/standalone/marble/TexMarble.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/TextureInputs.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
const AColor fillerFallback(1, 1, 1, 1);
const AColor veinFallback(0.3f, 0, 0, 1);
const AColor ripplesFallback(1, 1, 1, 1);
// Below this the controls count as 0 (and a width this near 1 as 0.99999).
constexpr float tiny = 1e-5f;
// The half period of the veins' sine, as the pattern has always drawn it.
constexpr float halfTurn = 3.14159f;
// The fade's sine runs a quarter turn over 4 diffusions.
constexpr float fadeRate = 0.3926975f;
// Each octave's frequency over the last.
constexpr double octaveGain = 1.5;
// How far past the filler the fade's overshoot reaches, in units of F - V.
constexpr float overshoot = 1.5f;
}  // namespace

void TexMarble::declareParams(ParamBlock<TexMarble> p) {
  using T = TexMarble;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Texture("filler_color_tex").bind(&T::fillerTex);
  p.Texture("vein_color_tex").bind(&T::veinTex);
  p.TextureFloat("vein_width").bind(&T::veinWidthTex);
  p.TextureFloat("diffusion").bind(&T::diffusionTex);
  p.TextureFloat("contrast").bind(&T::contrastTex);
  p.TextureFloat("amplitude").bind(&T::amplitudeTex);
  p.TextureFloat("ratio").bind(&T::ratioTex);
  p.Texture("ripples").bind(&T::ripplesTex);
  p.TextureFloat("depth_min").bind(&T::depthMinTex);
  p.TextureFloat("depth_max").bind(&T::depthMaxTex);
}

void TexMarble::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  for (FiniteInput* in : {&veinWidth, &diffusion, &contrast, &amplitude, &ratio, &depthMin, &depthMax})
    in->frameBegin(renderer, "TexMarble", this);
}

float TexMarble::bend(const PerlinNoise& perlin, const Vector& uvw, const Color& rp, int octaves, float ratio) {
  // No octave, no bend (0 / 0 otherwise).
  if (octaves <= 0) return 0;
  static const NoiseParams unit(1);
  const double px = 0.5f * uvw.x * rp.r, py = rp.g * 0.5f * uvw.y, pz = 0.5f * uvw.z * rp.b;
  double g = 1, a = 1, sum = 0, total = 0;
  for (int k = 0; k < octaves; k++) {
    sum += perlin.noise(unit, float(g * px), float(g * py), float(g * pz)) * a;
    total += a;
    a *= ratio;
    g *= octaveGain;
  }
  return float(sum / total);
}

AColor TexMarble::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor filler = colorOr(fillerTex, rc, fillerFallback);
  const AColor vein = colorOr(veinTex, rc, veinFallback);
  float vw = std::clamp(veinWidth.at(veinWidthTex, rc), 0.0f, 1.0f);
  if (std::fabs(1 - vw) < tiny) vw = 1 - tiny;
  const float ct = std::clamp(contrast.at(contrastTex, rc), 0.0f, 1.0f);
  float df = diffusion.at(diffusionTex, rc);
  if (std::fabs(df) < tiny) df = tiny;
  const float amp = amplitude.at(amplitudeTex, rc);
  float val = 0;
  const PerlinNoise* perlin = getPerlinNoise();
  if (amp > tiny && perlin) {
    const float dmin = depthMin.at(depthMinTex, rc), dmax = depthMax.at(depthMaxTex, rc);
    const float rt = ratio.at(ratioTex, rc);
    const Color rp = colorOr(ripplesTex, rc, ripplesFallback).color;
    // The count saturates far beyond any useful depth.
    const float n = std::clamp(std::trunc((dmin + dmax) * 0.5f), -1.0f, 1e6f);
    val = bend(*perlin, uvw, rp, int(n), rt);
  }
  const float e = uvw.y + (amp * 3) * val;
  const float s = std::sin((e - std::floor(e)) * halfTurn);
  if (vw > s) return vein;
  const float x = (s - vw) / (1 - vw);
  if (!(4 * df > x)) return filler;
  const float b = std::sin(x / df * fadeRate) * (ct + 1);
  if (ct < 0.5f) return mixColors(filler, vein, b);
  const float wv = 1.5f - ct - b, wf = ct - 0.5f + b;
  return AColor(vein.color * wv + filler.color * wf, vein.alpha * wv + filler.alpha * wf);
}

// The fade overshoots past the filler, up to 2.5 F - 1.5 V (the weight of
// F reaches 2 ct + 0.5 just inside the band), so the bounds reach that far
// beyond the two colours' own.
void TexMarble::colorBoundsAt(AColor& lo, AColor& hi) {
  AColor fl = fillerFallback, fh = fillerFallback, vl = veinFallback, vh = veinFallback;
  if (fillerTex) fillerTex->getTexColorBounds(fl, fh);
  if (veinTex) veinTex->getTexColorBounds(vl, vh);
  // Per channel: f, v the filler's and vein's ends towards the bound.
  auto low = [](float fLo, float vLo, float vHi) { return std::min({fLo, vLo, fLo + overshoot * (fLo - vHi)}); };
  auto high = [](float fHi, float vHi, float vLo) { return std::max({fHi, vHi, fHi + overshoot * (fHi - vLo)}); };
  lo = AColor(low(fl.color.r, vl.color.r, vh.color.r), low(fl.color.g, vl.color.g, vh.color.g),
              low(fl.color.b, vl.color.b, vh.color.b), low(fl.alpha, vl.alpha, vh.alpha));
  hi = AColor(high(fh.color.r, vh.color.r, vl.color.r), high(fh.color.g, vh.color.g, vl.color.g),
              high(fh.color.b, vh.color.b, vl.color.b), high(fh.alpha, vh.alpha, vl.alpha));
}

namespace {
PluginClassDesc<TexMarble> marbleDesc(200712100, "TexMarble", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexMarble", "Marble texture plugin for Tesk", &marbleDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
