/*
 * Mixes two colour inputs into a grainy pattern: at each point Perlin noise, moved from -1..1 to
 * 0..1, is compared with a threshold and picks one colour, the other, or a blend of both near the
 * threshold. frameBegin turns the plain parameters into the grain, threshold and blend width that
 * colorAt reads, so it has to run before shading. The colour bounds come from the two inputs
 * alone.
 */
#include "textures/standalone/rock/TexRock.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/TextureInputs.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
const AColor color1Fallback(0.235f, 0, 0, 1);
const AColor color2Fallback(1, 1, 1, 1);
// The smallest grain size.
constexpr float minGrain = 1e-9f;
// The mix ratio's ends, squeezed into 0..0.4 and 0.6..1.
constexpr float lowEnd = 0.3f, highEnd = 0.7f;
// The threshold at an even mix.
constexpr float evenThreshold = 0.55f;
}  // namespace

void TexRock::declareParams(ParamBlock<TexRock> p) {
  using T = TexRock;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Texture("color1_tex").bind(&T::color1Tex);
  p.Texture("color2_tex").bind(&T::color2Tex);
  p.Float("grain_size", 0.01f).bind(&T::grainSize);
  p.Float("diffusion", 1.0f).bind(&T::diffusion);
  p.Float("mix_ratio", 0.5f).bind(&T::mixRatio);
}

float TexRock::effectiveMix(float r) {
  if (r <= lowEnd) return r / lowEnd * 0.4f;
  if (r >= highEnd) return (r - highEnd) * 0.4f / lowEnd + 0.6f;
  return r;
}

float TexRock::thresholdOf(float m) {
  return m < 0.5f ? m * 2 * evenThreshold : (m - 0.5f) * 2 * (1 - evenThreshold) + evenThreshold;
}

void TexRock::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  for (FiniteInput* in : {&grainInput, &diffusionInput, &mixInput}) in->frameBegin(renderer, "TexRock", this);
  // The floor keeps colorAt from dividing by zero when the grain size is 0 or negative.
  grain = 2 * std::max(minGrain, grainInput.value(grainSize));
  diffusionUsed = diffusionInput.value(diffusion);
  threshold = thresholdOf(effectiveMix(mixInput.value(mixRatio)));
}

AColor TexRock::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor c1 = colorOr(color1Tex, rc, color1Fallback);
  const AColor c2 = colorOr(color2Tex, rc, color2Fallback);
  const PerlinNoise* perlin = getPerlinNoise();
  const float f = rockNoise.frequency;
  const Vector p(uvw.x / grain * f, uvw.y / grain * f, uvw.z / grain * f);
  static const NoiseParams unit(1);
  const float nz = perlin ? float(perlin->noise(unit, p.x, p.y, p.z)) : 0.0f;
  const float m = (nz + 1) * 0.5f;
  const float b = m - threshold;
  // Inside the band b / diffusionUsed + 0.5 stays between 0 and 1: with diffusion 1 and b = 0.25
  // it is 0.75. A diffusion of 0 or less fails the test, so the division is not reached and the
  // edge is hard.
  if (diffusionUsed * 0.5f > std::fabs(b)) return mixColors(c1, c2, b / diffusionUsed + 0.5f);
  return threshold > m ? c2 : c1;
}

void TexRock::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{color1Tex, color1Fallback}, {color2Tex, color2Fallback}}, lo, hi);
}

namespace {
PluginClassDesc<TexRock> rockDesc(200712200, "TexRock", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexRock", "Rock texture plugin for Tesk", &rockDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
