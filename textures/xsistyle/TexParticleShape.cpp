/*
 * Multiplies a colour by up to two masks computed from the texture coordinates: a falloff with
 * distance from a centre, then a shape or noise pattern. colorAt fetches the colour, and applyMask
 * puts each mask on RGB, on alpha or on both, optionally inverted. Both masks measure from their
 * own centre in doubled coordinates, so with the centre at 0.5 the distance is 1 at the middle of
 * each side of the unit square.
 */
#include "textures/xsistyle/TexParticleShape.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
const AColor clrTxtDefault(0.5f, 0.5f, 0.5f, 1);
// The smallest range, exponent, rate and widths the formulas take.
constexpr float smallest = 0.001f, smallestWidth = 0.0001f;
constexpr float halfPi = 1.5707964f, sqrt2 = 1.4142135f;
}  // namespace

void TexParticleShape::declareParams(ParamBlock<TexParticleShape> p) {
  using T = TexParticleShape;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("clr_txt", "Color texture, the particles'color").bind(&T::clrTxt);
  p.Int("Falloff", 0,
        "Falloff Type - None(0), Linear(1), Square(2), Smooth(3), Cubic(4), Gaussian(5), User-defined(6)")
      .bind(&T::falloff);
  p.Float("FalloffX", 0.5f).bind(&T::falloffX);
  p.Float("FalloffY", 0.5f).bind(&T::falloffY);
  p.Int("FalloffRGB", 0).bind(&T::falloffRGB);
  p.Int("FalloffAlpha", 1).bind(&T::falloffAlpha);
  p.Int("FalloffRGBInvert", 0).bind(&T::falloffRGBInvert);
  p.Int("FalloffAlphaInvert", 0).bind(&T::falloffAlphaInvert);
  p.Float("FalloffStart", 0.0f).bind(&T::falloffStart);
  p.Float("FalloffEnd", 1.0f).bind(&T::falloffEnd);
  p.Float("Exponent", 3.0f).bind(&T::exponent);
  p.Float("GaussRate", 1.0f).bind(&T::gaussRate);
  p.Int("Shape", 0,
        "Shape - None(0), Step(1), Sine(2), Star3), Beam(4), Symmetry(5), Noise(6), Turbulence(7), Fractal(8)")
      .bind(&T::shape);
  p.Float("ShapeX", 0.5f).bind(&T::shapeX);
  p.Float("ShapeY", 0.5f).bind(&T::shapeY);
  p.Int("ShapeRGB", 0).bind(&T::shapeRGB);
  p.Int("ShapeAlpha", 1).bind(&T::shapeAlpha);
  p.Int("ShapeRGBInvert", 0).bind(&T::shapeRGBInvert);
  p.Int("ShapeAlphaInvert", 0).bind(&T::shapeAlphaInvert);
  p.Float("StepWidth", 0.4f).bind(&T::stepWidth);
  p.Float("SineScale", 11.0f).bind(&T::sineScale);
  p.Float("StarBranches", 4.0f).bind(&T::starBranches);
  p.Float("BeamWidth", 0.02f).bind(&T::beamWidth);
  p.Float("SymmetryWidth", 0.2f).bind(&T::symmetryWidth);
  p.Float("NoiseTime", 0.0f).bind(&T::noiseTime);
  p.Float("NoiseScale", 1.0f).bind(&T::noiseScale);
  p.Float("TurbTime", 0.0f).bind(&T::turbTime);
  p.Float("TurbScale", 1.0f).bind(&T::turbScale);
  p.Float("TurbLoFreq", 1.0f).bind(&T::turbLoFreq);
  p.Float("TurbHiFreq", 4.0f).bind(&T::turbHiFreq);
  p.Float("FracTime", 0.0f).bind(&T::fracTime);
  p.Float("FracScale", 0.4f).bind(&T::fracScale);
  p.Float("FracWeight", 0.5f).bind(&T::fracWeight);
  p.Float("FracGranular", 1.0f).bind(&T::fracGranular);
  p.Int("FracOctave", 4).bind(&T::fracOctave);
}

// Gives 1 up to the start distance and 0 from the end distance on, with the chosen curve between
// them; a type out of range masks nothing.
float TexParticleShape::falloffAt(float u, float v) const {
  if (falloff < falloffLinear || falloff > falloffUser) return 1;
  const float dx = 2 * (u - falloffX), dy = 2 * (v - falloffY);
  const float d = std::sqrt(dx * dx + dy * dy);
  // A start beyond the end is handled by swapping the two and inverting the result, so the mask
  // then grows outwards from 0 to 1.
  const bool reversed = falloffStart > falloffEnd;
  const float lo = reversed ? falloffEnd : falloffStart;
  float hi = reversed ? falloffStart + smallest : falloffEnd;
  // Equal ends would divide by zero below; 0.5 and 0.5 become a ramp from 0.5 to 0.501.
  if (std::fabs(lo - hi) < smallest) hi += smallest;
  const float t = d < lo ? 0.0f : d > hi ? 1.0f : (d - lo) / (hi - lo);
  float g = std::clamp(1 - t, 0.0f, 1.0f);
  // Each curve maps 0 to 0 and 1 to 1, so only values between need it. At g = 0.5 square gives
  // 0.75, smooth 0.707, cubic with exponent 3 0.875 and Gaussian 0.5.
  if (g > 0 && g < 1) {
    switch (falloff) {
      case falloffSquare: g = 1 - (1 - g) * (1 - g); break;
      case falloffSmooth: g = std::sqrt(g); break;
      case falloffCubic: g = 1 - std::pow(1 - g, std::max(exponent, smallest)); break;
      case falloffGaussian: g = g * g * (3 - 2 * g); break;
      case falloffUser:
        // The divisor scales the curve to reach 1 at g = 1 and vanishes as the rate nears 0, so
        // tiny rates keep the linear ramp. Rate 1 turns g = 0.5 into about 0.88.
        if (!(gaussRate < smallest))
          g = (1 - std::exp(-4 * gaussRate * g)) / (1 - std::exp(-4 * gaussRate));
        break;
      default: break;
    }
  }
  return reversed ? 1 - g : g;
}

// Averages noise octaves, each with twice the frequency and half the weight of the one before.
// Limits 1 and 4 run octaves 1 and 2, divided by 1 + 0.5; the upper limit itself is left out. Sign
// and order of the limits do not matter.
float TexParticleShape::turbulence(float dx, float dy) const {
  const float a = std::fabs(turbLoFreq), b = std::fabs(turbHiFreq);
  const float hi = std::max(a, b);
  float lo = std::min(a, b);
  // Doubling zero would never reach the upper limit and the loop would not end.
  if (lo == 0) lo = hi * 0.25f;
  const float q = turbScale;
  float x = dx * q * lo, y = dy * q * lo, z = q * turbTime * lo;
  // A range that runs no octave: the noise where it would have started.
  if (!(lo < hi)) return xsiValueNoise(x, y, z);
  float total = 0, weight = 0;
  while (lo < hi) {
    total += xsiValueNoise(x, y, z) / lo;
    weight += 1 / lo;
    x *= 2, y *= 2, z *= 2, lo *= 2;
  }
  return total / weight;
}

float TexParticleShape::fractal(float dx, float dy) const {
  const float k = fracScale;
  float x = dx * k, y = dy * k, z = k * fracTime;
  float total = xsiValueNoise(x, y, z);
  // A granularity of 0 or less has no octaves beyond the first.
  if (!(fracGranular > 0)) return total;
  // G spaces the octaves and r is the gain from one to the next: G = 2 with weight 0.5 gives about
  // 0.707. With G = 1 every octave samples the same point, so the average equals the first one.
  const float G = fracGranular, r = 1 / std::pow(G, fracWeight);
  const int octaves = std::min(fracOctave, maxFractalOctaves);
  float weight = 1, a = r;
  // Octave 1 is already in total, so a count of 1 or less adds nothing.
  for (int o = 2; o <= octaves; o++) {
    x *= G, y *= G, z *= G;
    weight += a;
    total += xsiValueNoise(x, y, z) * a;
    a *= r;
  }
  return total / weight;
}

float TexParticleShape::shapeAt(float u, float v) const {
  const float dx = 2 * (u - shapeX), dy = 2 * (v - shapeY);
  const float d = std::sqrt(dx * dx + dy * dy);
  switch (shape) {
    case shapeStep: {
      const float w = stepWidth;
      if (d > 1 || w < 0 || w >= 0.9999f) return 0;
      // The first test keeps a distance of 0 out of the division when the width is 0.
      if (d < smallestWidth || d < w) return 1;
      // Falls from 1 at d = w to 0 at d = 1: for w = 0.4, d = 0.7 gives about 0.29.
      return (1 - 1 / d) * (w / (w - 1));
    }
    case shapeSine:
      if (d > 1) return 0;
      // Negative half-waves are cut to 0, which leaves separate rings; at scale 1 there is one
      // hump, 1 at the centre and 0 at the rim.
      return std::max(0.0f, std::sin((1 - d) * halfPi * sineScale));
    case shapeStar:
      if (d > 1) return 0;
      if (d == 0) return 1;
      // With 4 branches the value is 1 along the axes and 0 on the diagonals, whatever the
      // distance.
      return (std::cos(std::atan2(dy / d, dx / d) * starBranches) + 1) * 0.5f;
    case shapeBeam: {
      // Uses the step's ramp on the horizontal distance alone, so the beam runs the full height.
      const float a = std::fabs(dx), b = beamWidth;
      if (a > 1 || b <= smallestWidth) return 0;
      if (b > a || b >= 1) return 1;
      return (1 - 1 / a) * (b / (b - 1));
    }
    case shapeSymmetry: {
      const float w = symmetryWidth;
      if (w < smallestWidth) return 0;
      // The larger of the two distances makes the outline a square. The value falls from 1 to
      // about 0.29 at its edge, then drops to 0.
      const float m = std::max(std::fabs(dx), std::fabs(dy)) / w;
      if (m > 1) return 0;
      return 1 - m / sqrt2;
    }
    case shapeNoise: return xsiValueNoise(dx * noiseScale, dy * noiseScale, noiseTime * noiseScale);
    case shapeTurbulence: return turbulence(dx, dy);
    case shapeFractal: return fractal(dx, dy);
    default: return 1;
  }
}

void TexParticleShape::applyMask(AColor& r, float m, int onRGB, int onAlpha, int invertRGB, int invertAlpha) {
  if (onRGB) {
    const float c = invertRGB ? 1 - m : m;
    r.color.r *= c, r.color.g *= c, r.color.b *= c;
  }
  if (onAlpha) r.alpha *= invertAlpha ? 1 - m : m;
}

AColor TexParticleShape::colorAt(TeskContext& rc, const Vector& uvw) {
  AColor r = colorOr(clrTxt, rc, clrTxtDefault);
  // A mask that no channel uses is not computed, which spares the noise look-ups. As both masks
  // only multiply, their order does not change the colour.
  if (falloffRGB || falloffAlpha)
    applyMask(r, falloffAt(uvw.x, uvw.y), falloffRGB, falloffAlpha, falloffRGBInvert, falloffAlphaInvert);
  if (shapeRGB || shapeAlpha)
    applyMask(r, shapeAt(uvw.x, uvw.y), shapeRGB, shapeAlpha, shapeRGBInvert, shapeAlphaInvert);
  return r;
}

void TexParticleShape::colorBoundsAt(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 0);
  hi = clrTxtDefault;
  if (clrTxt) {
    AColor l;
    // The input's lower bound is dropped, because a mask can pull any channel down to 0.
    clrTxt->getTexColorBounds(l, hi);
  }
}

}  // namespace TUtils
