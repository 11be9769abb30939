/*
 * Lays a snow colour over a surface colour by how far the hit normal's y exceeds a limit. The
 * mapped point only places the noise that disturbs this limit. Inputs are looked up in stages, and
 * each early return gives the surface colour without evaluating the later ones.
 */
#include "textures/xsistyle/texSnow.h"

#include "platform/core/TeskContext.h"
#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {


void texSnow::declareParams(ParamBlock<texSnow> p) {
  using T = texSnow;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("snow_col").bind(&T::snowCol);
  p.Texture("surface_col").bind(&T::surfaceCol);
  p.TextureFloat("threshold", thresholdFallback).bind(&T::threshold);
  p.TextureFloat("depth_decay", depthDecayFallback).bind(&T::depthDecay);
  p.TextureFloat("thickness", thicknessFallback).bind(&T::thickness);
  p.TextureFloat("randomness", randomnessFallback).bind(&T::randomness);
  p.TextureFloat("rand_freq", randFreqFallback).bind(&T::randFreq);
}

AColor texSnow::colorAt(TeskContext& rc, const Vector& uvw) {
  const AColor snow = colorOr(snowCol, rc, snowFallback);
  const AColor surface = colorOr(surfaceCol, rc, surfaceFallback);
  float a = rc.rayresult.normal.y;
  const float r = floatOr(randomness, rc, randomnessFallback);
  if (!std::isfinite(r)) return surface;
  if (!randomness || r != 0) {
    const float k = noisePerFrequency * floatOr(randFreq, rc, randFreqFallback);
    if (!std::isfinite(k)) return surface;
    a -= r * xsiValueNoise(k * uvw.x, k * uvw.y, k * uvw.z);
  }
  const float t = floatOr(threshold, rc, thresholdFallback);
  // With t = 0.9 and a = 0.2, d is 0.1; a depth decay of 5 and thickness of 0.7 then give 0.5 *
  // 0.7 = 0.35 snow.
  const float d = -(1 - a) + t;
  if (!std::isfinite(d)) return surface;
  if (!(d > 0)) return surface;
  const float g = floatOr(depthDecay, rc, depthDecayFallback);
  const float s = floatOr(thickness, rc, thicknessFallback);
  const float e = std::min(1.0f, d * g) * s;
  // d * g is tested on its own because std::min(1.0f, x) returns 1 for both a NaN and positive
  // infinity, which would hide them from the test on e.
  if (!std::isfinite(d * g) || !std::isfinite(e)) return surface;
  return mixColors(snow, surface, e);
}

void texSnow::colorBoundsAt(AColor& lo, AColor& hi) {
  inputColorBounds({{snowCol, snowFallback}, {surfaceCol, surfaceFallback}}, lo, hi);
}

}  // namespace TUtils
