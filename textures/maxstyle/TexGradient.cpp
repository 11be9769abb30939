/*
 * Reduces a uvw to one number along the gradient and mixes the two colours on either side of it.
 * gradientPosition is shared by the colour and the textured bump, so both pick the same pair of
 * colours for a uvw. frameBegin prepares the noise and must run before any evaluation. The bounds
 * come from the three inputs alone and ignore position and noise.
 */
#include "textures/maxstyle/TexGradient.h"

#include "textures/framework/ColorBounds.h"
#include "textures/maxstyle/HSLColor.h"

#include <cmath>
#include <utility>

namespace TUtils {

namespace {

AColor lerp(const AColor& a, const AColor& b, float t) {
  return AColor(a.color.r * (1 - t) + b.color.r * t, a.color.g * (1 - t) + b.color.g * t,
                a.color.b * (1 - t) + b.color.b * t, a.alpha * (1 - t) + b.alpha * t);
}

// The registered defaults, which an unconnected colour adds to the bounds
// (functions: the descriptors register them while the library loads, before
// this file's own statics may be set).
AColor defaultColor1() { return AColor(0, 0, 0, 1); }
AColor defaultColor2() { return AColor(0.5f, 0.5f, 0.5f, 1); }
AColor defaultColor3() { return AColor(1, 1, 1, 1); }

}  // namespace

void TexGradient::declareParams(ParamBlock<TexGradient> p) {
  using T = TexGradient;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("color1", defaultColor1(), "First color").bind(&T::color1);
  p.Texture("color2", defaultColor2(), "Middle color").bind(&T::color2);
  p.Texture("color3", defaultColor3(), "End color").bind(&T::color3);
  p.Bool("has_textures", false, "This affects bump mapping, following a peculiarity in the 3ds Max implementation")
      .bind(&T::hasTextures);
  p.Float("middle", 0.5f, "Middle color position").bind(&T::middle);
  p.Int("type", 0, "Gradient type (0 - linear, 1 - radial)").bind(&T::type);
  using N = DistortionNoise;
  auto n = p.record(&T::noise);
  n.Float("noise_amount", 0.0f, "Noise amount").bind(&N::amount);
  n.Float("noise_size", 1.0f, "Noise size").bind(&N::size);
  n.Int("noise_type", 0, "Noise type (0 - regular, 1 - fractal, 2 - turbulence)").bind(&N::type);
  n.Float("noise_iterations", 4.0f, "Noise iterations").bind(&N::levels);
  n.Float("noise_phase", 0.0f, "Noise phase").bind(&N::phase);
  n.Float("noise_low", 0.0f, "Noise low threshold").bind(&N::thresholdLow);
  n.Float("noise_high", 1.0f, "Noise high threshold").bind(&N::thresholdHigh);
  n.Float("noise_smooth", 0.0f, "Threshold smoothing").bind(&N::smoothing);
}

void TexGradient::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  noise.frameBegin();
}

float TexGradient::gradientPosition(const Vector& uvw) const {
  float b = uvw.y;
  if (type != 0) {
    const float du = uvw.x - 0.5f, dv = uvw.y - 0.5f;
    // Doubling the distance puts 1 on the circle that touches the uv square: (0.8, 0.5) gives 0.6,
    // and a corner's 1.41 is cut to 1.
    b = std::fmin(1.0f, 2 * std::sqrt(du * du + dv * dv));
  }
  if (noise.amount != 0) {
    b += noise.value(*this, Vector(uvw.x * noise.scale + 1, uvw.y * noise.scale + 1, noise.phase)) * noise.amount;
    b = b > 1 ? 1.0f : std::fmax(b, 0.0f);  // fmax takes 0 for a NaN
  }
  return b;
}

AColor TexGradient::colorAt(TeskContext& rc, const Vector& uvw) {
  const float b = gradientPosition(uvw);
  float t;
  TextureInterface *lower, *upper;
  if (b < middle) {
    t = b / middle, lower = color3, upper = color2;
  } else if (b > middle) {
    // With middle 0.25, b = 0.4 gives t = 0.15 / 0.75 = 0.2, that is 0.8 of color2 and 0.2 of
    // color1.
    t = (b - middle) / (1 - middle), lower = color2, upper = color1;
  } else {
    return color2 ? color2->getTexColor(rc) : AColor(0, 0, 0, 0);
  }
  const AColor lowerMissing(0, 0, 0, 1), upperMissing(1, 1, 1, 1);
  // These two tests also catch positions outside [0, 1], which occur without noise: v = -0.3 gives
  // a negative t and so color3 alone. They absorb the infinite t that b > 1 gives when middle is
  // 1.
  if (t < 1e-6f) return lower ? lower->getTexColor(rc) : lowerMissing;
  if (t > 0.999999f) return upper ? upper->getTexColor(rc) : upperMissing;
  const AColor lo = lower ? lower->getTexColor(rc) : lowerMissing;
  const AColor hi = upper ? upper->getTexColor(rc) : upperMissing;
  return lerp(lo, hi, t);
}

void TexGradient::colorBoundsAt(AColor& lo, AColor& hi) {
  bool first = true;
  for (const auto& [texture, def] : {std::pair<TextureInterface*, AColor>{color1, defaultColor1()},
                                     {color2, defaultColor2()}, {color3, defaultColor3()}}) {
    // An input that is not connected counts with its registered default, so three unset colours
    // span black to white.
    AColor l = def, h = def;
    if (texture) texture->getTexColorBounds(l, h);
    // The first colour sets the range outright, so whatever the caller left in lo and hi has no
    // effect.
    if (first) {
      lo = l, hi = h, first = false;
      continue;
    }
    widenColorBoundsSkippingNaN(lo, hi, l, h);
  }
}

Vector TexGradient::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  const Vector base = getBumpByDifferences2D(rc, uvw, footprint) * 100.0f;
  if (!hasTextures) return base;
  const float b = gradientPosition(uvw);
  float t;
  TextureInterface *lower, *upper;
  if (b < middle)
    t = b / middle, lower = color3, upper = color2;
  else  // at the middle itself the step starts at color2: with `middle` 1 that is no 0/0
    t = b > middle ? (b - middle) / (1 - middle) : 0.0f, lower = color2, upper = color1;
  const float il = lower ? hslcolor::mean(lower->getTexColor(rc).color) : 0.0f;
  const float iu = upper ? hslcolor::mean(upper->getTexColor(rc).color) : 0.0f;
  const Vector bl = lower ? lower->getTexBump(rc) : Vector(0, 0, 0);
  const Vector bu = upper ? upper->getTexBump(rc) : Vector(0, 0, 0);
  // The intensity step scales the gradient's own bump: intensities 0.2 and 0.7 keep half of base,
  // and equal ones cancel it, leaving just the interpolated bumps of the colours.
  return bl + (bu - bl) * t + base * (iu - il);
}

}  // namespace TUtils
