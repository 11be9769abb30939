/*
 * Computes the colour of a two-by-two weave that repeats over each unit square of uv, and the
 * bounds of the colours it mixes. A look-up reads the inputs or their fallbacks, displaces the
 * point by waves and noise, wraps it into the unit square and tests it against two thread bands in
 * each direction. The order of these tests decides which thread lies on top. The band that wins is
 * shaded against the gap colour by threadShade, and a point in no band gets the gap colour.
 */
#include "textures/standalone/cloth/TexCloth.h"

#include "framework/PluginDescList.h"
#include "textures/framework/TextureInputs.h"

#include <cmath>

namespace TUtils {

namespace {

const AColor gapFallback(0, 0, 0, 1);
const AColor uFallback(1, 1, 1, 1);
// Equal to the gap's fallback, so with no colours bound the v threads can't be told from the gap.
const AColor vFallback(0, 0, 0, 1);
// Spreads and randomness at or below this are off (and cost no noise).
constexpr float activeAbove = 1e-5f;
constexpr float waveFrequency = 6.28318f;
constexpr float pi = 3.1415927f;
// The scale of the noise that varies the widths, against that of the jitter.
constexpr float widthNoiseScale = 0.2f;

float valueOr(TextureFloatInterface* t, TeskContext& rc, float fallback) { return t ? t->getTexFloat(rc) : fallback; }

// A thread of colour `thread` over the gap, band width h, at the coordinate
// c across it (0 <= c < h) and the angle a along it.
AColor threadShade(const AColor& thread, const AColor& gap, float h, float c, float a) {
  // q is 0 on the thread's axis and 1 at the band's edge, so the square root traces a half circle.
  // The band tests in colorAt ensure 0 <= c < h, which keeps half above zero. For h = 0.375 and c
  // = 0.09375, q is 0.5 and the root is sqrt(0.75).
  const float half = h / 2, q = std::fabs(half - c) / half;
  const float p = std::sqrt(1.0f - q * q) * std::sin(a);
  return mixColors(thread, gap, p);
}

}  // namespace

void TexCloth::declareParams(ParamBlock<TexCloth> p) {
  using T = TexCloth;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("gap_color").bind(&T::gapColor);
  p.Texture("u_color").bind(&T::uColor);
  p.Texture("v_color").bind(&T::vColor);
  p.TextureFloat("u_width").bind(&T::uWidthTex);
  p.TextureFloat("v_width").bind(&T::vWidthTex);
  p.TextureFloat("u_wave").bind(&T::uWave);
  p.TextureFloat("v_wave").bind(&T::vWave);
  p.TextureFloat("randomness").bind(&T::randomness);
  p.TextureFloat("width_spread").bind(&T::widthSpread);
  p.TextureFloat("bright_spread").bind(&T::brightSpread);
}

void TexCloth::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  uWidth.frameBegin(renderer, "TexCloth", this);
  vWidth.frameBegin(renderer, "TexCloth", this);
}

AColor TexCloth::colorAt(TeskContext& rc, const Vector& uvw) {
  const float u = uvw.x, v = uvw.y;
  const AColor gp = colorOr(gapColor, rc, gapFallback);
  AColor uc = colorOr(uColor, rc, uFallback), vc = colorOr(vColor, rc, vFallback);
  float uw = uWidth.at(uWidthTex, rc), vw = vWidth.at(vWidthTex, rc);
  const float random = valueOr(randomness, rc, 0), wSpread = valueOr(widthSpread, rc, 0);
  const float bSpread = valueOr(brightSpread, rc, 0);
  // Both waves read the undisplaced u and v, so neither shift feeds into the other.
  float U = u - valueOr(uWave, rc, 0) * std::sin(waveFrequency * v);
  float V = v + valueOr(vWave, rc, 0) * std::sin(waveFrequency * u);
  const PerlinNoise* perlin = getPerlinNoise();
  auto noiseAt = [&](float x, float y) { return perlin ? float(perlin->noise(noise, x, y, 0)) : 0.0f; };
  if (random > activeAbove || bSpread > activeAbove) {
    // One noise sample serves jitter and brightness alike, so U and V shift by the same amount.
    const float nz = noiseAt(u, v);
    if (random > activeAbove) U += random * nz, V += random * nz;
    if (bSpread > activeAbove) {
      const float b = (nz + 1) * 0.5f * bSpread;
      uc = mixColors(gp, uc, b);
      vc = mixColors(gp, vc, b);
    }
  }
  if (wSpread > activeAbove) {
    // s takes a noise value of -1..1 to 0..wSpread. The u thread loses s and the v thread loses
    // wSpread - s, so one widens as the other narrows: with widths 0.75, spread 0.2 and noise 1
    // they become 0.55 and 0.75.
    const float s = (noiseAt(widthNoiseScale * u, widthNoiseScale * v) + 1) * 0.5f * wSpread;
    uw -= s;
    vw = vw - wSpread + s;
  }
  const float hu = 0.5f * uw, hv = 0.5f * vw;
  // floor, unlike truncation, wraps negative coordinates the right way: -0.8125 becomes 0.1875.
  const float fu = U - std::floor(U), fv = V - std::floor(V);
  auto vThread = [&](float c, float along) { return threadShade(vc, gp, hv, c, along / (1 - hu) * pi); };
  auto uThread = [&](float c, float along) { return threadShade(uc, gp, hu, c, along / (1 - hv) * pi); };
  // The second halves' bands, compared in double precision.
  const bool inVBand2 = fv > 0.5f && double(fv) < double(hv) + 0.5;
  // In the half fu < 0.5 the first v band covers the u thread, which covers the second v band; the
  // other half reverses this. Reordering the returns changes which thread is on top.
  if (fu < 0.5f) {
    if (fv < hv) return vThread(fv, fu + 0.5f - hu);
    if (fu < hu) return uThread(fu, fv - hv);
    if (inVBand2) return vThread(fv - 0.5f, fu - hu);
    return gp;
  }
  if (inVBand2) return vThread(fv - 0.5f, fu - hu);
  // This u thread emerges at fv = 0.5 + hv and runs on through the wrap at 1, so fv is turned by
  // half a period to measure along it: fv = 0.45 gives 0.95 - hv.
  if (fu > 0.5f && double(fu) < double(hu) + 0.5) return uThread(fu - 0.5f, (fv < 0.5f ? fv + 0.5f : fv - 0.5f) - hv);
  if (fv < hv) return vThread(fv, fu - 0.5f - hu);
  return gp;
}

void TexCloth::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{gapColor, gapFallback}, {uColor, uFallback}, {vColor, vFallback}}, lo, hi);
}

namespace {
PluginClassDesc<TexCloth> clothDesc(200505130, "TexCloth", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexCloth", "Cloth Texture plugin for Tesk", &clothDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
