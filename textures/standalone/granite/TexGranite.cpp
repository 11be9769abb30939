/*
 * Computes a spotted cellular colour from the two cells nearest to a point. frameBegin has to run
 * before the look-ups: it turns the raw parameters into the values that colorAt reads. Each of the
 * two cells yields a weight and picks one of three colours, and the filler takes the weight that
 * is left.
 */
#include "textures/standalone/granite/TexGranite.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/TextureInputs.h"
#include "textures/standalone/cellnoise/CellNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// Used where an input is not connected, both for the colour itself and for its bounds.
const AColor color1Fallback(0, 0, 0, 1);
const AColor color2Fallback(0.549f, 0.784f, 0.392f, 1);
const AColor color3Fallback(0.627f, 0.824f, 0.823f, 1);
const AColor fillerFallback(0.588f, 0.294f, 0.196f, 1);
// The lattice is a fifth of the cell size; neither it nor the density goes below this.
constexpr float latticeScale = 0.2f;
constexpr float smallest = 1e-9f;
// The granite's step ramp squares its threshold.
constexpr int rampPower = 2;
}  // namespace

void TexGranite::declareParams(ParamBlock<TexGranite> p) {
  using T = TexGranite;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Texture("color1_tex").bind(&T::color1Tex);
  p.Texture("color2_tex").bind(&T::color2Tex);
  p.Texture("color3_tex").bind(&T::color3Tex);
  p.Texture("filler_color_tex").bind(&T::fillerColorTex);
  // The same defaults stand in the header, in the members and in the FiniteInputs, and have to
  // change together.
  p.Float("cell_size", 0.15f).bind(&T::cellSize);
  p.Float("density", 1.0f).bind(&T::density);
  p.Float("mix_ratio", 0.5f).bind(&T::mixRatio);
  p.Float("spottyness", 0.3f).bind(&T::spottyness);
  p.Float("randomness", 1.0f).bind(&T::randomness);
  p.Float("threshold", 0.5f).bind(&T::threshold);
  p.Bool("creases", true).bind(&T::creases);
}

void TexGranite::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  for (FiniteInput* in : {&sizeInput, &densityInput, &mixInput, &spottynessInput, &randomnessInput, &thresholdInput})
    in->frameBegin(renderer, "TexGranite", this);
  // The default 0.15 gives a lattice of 0.03. The floor also keeps colorAt from dividing by zero.
  effectiveCellSize = std::max(smallest, latticeScale * sizeInput.value(cellSize));
  effectiveDensity = std::max(smallest, densityInput.value(density));
  spottynessUsed = spottynessInput.value(spottyness);
  randomnessUsed = randomnessInput.value(randomness);
  spotRamp = SpotRamp::ofThreshold(thresholdInput.value(threshold), rampPower);
  const float m = mixInput.value(mixRatio);
  // For a uniform q, a mix of 0 gives colour 1 alone, 0.5 gives 75% colour 1 and 12.5% each of the
  // others, and 1 gives 75% colour 1 and 25% colour 3. The branches meet at 0.5.
  if (m < 0.5f) {
    selA = 1 - 0.5f * m, selB = 1 - 0.25f * m;
  } else {
    selA = 0.75f, selB = 0.875f + 0.25f * (m - 0.5f);
  }
}

AColor TexGranite::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor c1 = colorOr(color1Tex, rc, color1Fallback);
  const AColor c2 = colorOr(color2Tex, rc, color2Fallback);
  const AColor c3 = colorOr(color3Tex, rc, color3Fallback);
  const AColor filler = colorOr(fillerColorTex, rc, fillerFallback);
  const float s = effectiveCellSize;
  const NearestTwo n = cellularNearestTwo(Vector(uvw.x / s, uvw.y / s, uvw.z / s), randomnessUsed);
  const float q1 = cellFourthUniform(n.id1), q2 = cellFourthUniform(n.id2);
  auto pick = [&](float q) -> const AColor& { return q < selA ? c1 : q < selB ? c3 : c2; };
  const float D = effectiveDensity;
  float J = 0, I = 0;
  // At density 1 a cell counts only while f1 is below 0.5. The second test can sit inside because
  // f2 is not smaller than f1.
  if (D > 2 * n.f1) {
    J = cellSpotValue(q1, spottynessUsed, n.f1, D);
    if (D > 2 * n.f2) {
      I = cellSpotValue(q2, spottynessUsed, n.f2, D);
      // Spot values 0.8 and 0.3 leave 0.5 for the nearest cell, and equal ones leave 0.
      if (creases) J = std::fabs(I - J), I = 0;
    }
  }
  const float N = std::clamp(1 - spotRamp(1 - J), 0.0f, 1.0f), O = std::clamp(1 - spotRamp(1 - I), 0.0f, 1.0f);
  const AColor& k1 = pick(q1);
  const AColor& k2 = pick(q2);
  // Weights of 0.8 and 0.5 give the filler -0.3, so the three still sum to 1.
  const float f = 1 - N - O;  // the filler's weight, not clamped
  return AColor(k1.color * N + k2.color * O + filler.color * f, k1.alpha * N + k2.alpha * O + filler.alpha * f);
}

void TexGranite::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{color1Tex, color1Fallback},
                    {color2Tex, color2Fallback},
                    {color3Tex, color3Fallback},
                    {fillerColorTex, fillerFallback}},
                   lo, hi);
}

namespace {
PluginClassDesc<TexGranite> graniteDesc(200712140, "TexGranite", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexGranite", "Granite texture plugin for Tesk", &graniteDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
