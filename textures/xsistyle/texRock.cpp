/*
 * Mixes two colours by comparing one noise value with a ratio; the weight function in the header
 * shapes the transition. Unusable numbers end in the first colour, float inputs being tested
 * before the noise look-up and the weight after it.
 */
#include "textures/xsistyle/texRock.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <algorithm>

namespace TUtils {


void texRock::declareParams(ParamBlock<texRock> p) {
  using T = texRock;
  MappedTexture::addMappedTextureParams(p, hasUse3dMapping, 0);
  p.Texture("color1_tex").bind(&T::color1Tex);
  p.Texture("color2_tex").bind(&T::color2Tex);
  p.TextureFloat("grain_size", grainSizeFallback).bind(&T::grainSize);
  p.TextureFloat("diffusion", diffusionFallback).bind(&T::diffusion);
  p.TextureFloat("mix_ratio", mixRatioFallback).bind(&T::mixRatio);
}

AColor texRock::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor c1 = colorOr(color1Tex, rc, color1Fallback);
  const AColor c2 = colorOr(color2Tex, rc, color2Fallback);
  const float g = floatOr(grainSize, rc, grainSizeFallback);
  const float m = floatOr(mixRatio, rc, mixRatioFallback);
  const float c = floatOr(diffusion, rc, diffusionFallback);
  if (!(std::isfinite(g) && std::isfinite(m) && std::isfinite(c))) return c1;
  // The finite test has to come first, since std::max would pass a NaN grain size through.
  const float s = 2 * std::max(g, smallestGrain);
  const float r = xsiValueNoise(uvw.x / s, uvw.y / s, uvw.z / s) - m;
  // With c = 1, r = 0.2 gives a weight of about 0.59 and r = -0.2 about 0.41.
  const float d = weight(r, c, diffusion && c == 0);
  if (!std::isfinite(d)) return c1;
  return mixColors(c2, c1, d);
}

void texRock::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{color1Tex, color1Fallback}, {color2Tex, color2Fallback}}, lo, hi);
}

}  // namespace TUtils
