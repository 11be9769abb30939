/*
 * Remaps the channels of a texture or constant colour, shifts its hue and saturation, then applies
 * one of two lightness curves and clamps the colour to [0, 1]. The work is done in correct(),
 * which reads parameters and one derived value, the tint's hue. That hue is computed in
 * frameBegin, which must therefore run before colours are evaluated or the real-time description
 * is written. The description sends the same parameters as packed numbers instead of evaluating
 * the correction.
 */
#include "textures/maxstyle/ColorCorrection.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/HSLColor.h"

#include <cmath>

namespace TUtils {

using namespace hslcolor;

namespace {

// The bitmap slots that bind the description to the two lightness modes.
constexpr int rtSlotAdvanced = -985;
constexpr int rtSlotStandard = -986;
constexpr const char* rewireText =
    "0-red, 1-green, 2-blue, 3-alpha, 4-redinv, 5-greeninv, 6-blueinv, 7-alphainv, 8-monochrome, 9-One, 10-Zero";

// Code 10 and any code outside the list share the default branch and give 0.
float rewire(int code, const AColor& c) {
  switch (code) {
    case 0: return c.color.r;
    case 1: return c.color.g;
    case 2: return c.color.b;
    case 3: return c.alpha;
    case 4: return 1.0f - c.color.r;
    case 5: return 1.0f - c.color.g;
    case 6: return 1.0f - c.color.b;
    case 7: return 1.0f - c.alpha;
    case ColorCorrection::rewireMono: return mean(c.color);
    case ColorCorrection::rewireOne: return 1.0f;
    default: return 0.0f;
  }
}

// The advanced lightness curve; the exponent is the reciprocal of the contrast.
float advanced(float v, float mult, float contrast, float base, float offset) {
  // The base is the curve's fixed point: x equal to base stays there whatever the contrast. With
  // base 1 and contrast 2, an x of 0.25 becomes its square root, 0.5. A contrast of exactly 1
  // skips the division, so the base then has no influence.
  const float x = v * mult;
  return offset + (contrast != 1.0f ? base * std::pow(x / base, 1.0f / contrast) : x);
}

float component(const Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

// The order of the tests matters: a NaN fails both comparisons and falls through to 0.
float clampUnit(float v) {
  if (v > 1.0f) return 1.0f;
  return v >= 0.0f ? v : 0.0f;  // NaN too
}

}  // namespace

void ColorCorrection::declareParams(ParamBlock<ColorCorrection> p) {
  using C = ColorCorrection;
  p.AColor("source_color", AColor(0, 0, 0, 0), "Source color").bind(&C::sourceColor);
  p.Texture("texture_map", "The texture being color corrected").bind(&C::textureMap);
  // The four defaults, 0 to 3, wire each channel to itself, so the rewiring starts as an identity.
  p.Int("rewire_red", 0, rewireText).bind(&C::rewireRed);
  p.Int("rewire_green", 1, rewireText).bind(&C::rewireGreen);
  p.Int("rewire_blue", 2, rewireText).bind(&C::rewireBlue);
  p.Int("rewire_alpha", 3, rewireText).bind(&C::rewireAlpha);
  p.Float("hue_shift", 0, "added to the color hue").bind(&C::hueShift);
  p.Float("saturation", 0, "added to the color saturation").bind(&C::saturation);
  p.AColor("hue_tint", AColor(0, 0, 0, 0), "Hue tint").bind(&C::hueTint);
  p.Float("tint_strength", 0, "default = 0").bind(&C::tintStrength);
  p.Float("brightness", 0, "default = 0.0 - value is added to the texture brightness").bind(&C::brightness);
  p.Float("contrast", 1, "default = 1.0f").bind(&C::contrast);
  p.Int("lightness_mode", 0, "Lightness mode (0 - standard, 1 - advanced)").bind(&C::lightnessMode);
  p.Float("adv_brightness", 1, "Color multiplier").bind(&C::advBrightness);
  p.Float("adv_contrast", 1, "Color contrast").bind(&C::advContrast);
  p.Float("adv_base", 1, "Contrast base").bind(&C::advBase);
  p.Float("adv_offset", 0, "Color offset").bind(&C::advOffset);
  p.Bool("adv_use_red", false, "true to use the red component ov the adv_rgb_* parameters").bind(&C::advUseRed);
  p.Bool("adv_use_green", false, "true to use the green component ov the adv_rgb_* parameters").bind(&C::advUseGreen);
  p.Bool("adv_use_blue", false, "true to use the blue component ov the adv_rgb_* parameters").bind(&C::advUseBlue);
  p.Color("adv_rgb_brightness", Color(1, 1, 1), "Color multiplier rgb").bind(&C::advRgbBrightness);
  p.Color("adv_rgb_contrast", Color(1, 1, 1), "Color contrast rgb").bind(&C::advRgbContrast);
  p.Color("adv_rgb_base", Color(1, 1, 1), "Contrast base rgb").bind(&C::advRgbBase);
  p.Color("adv_rgb_offset", Color(0, 0, 0), "Color offset rgb").bind(&C::advRgbOffset);
}

PluginInterface* ColorCorrection::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

// The tint's hue is the same for every point, so it is converted once per frame here. A change to
// hueTint takes effect at the next call.
void ColorCorrection::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  tintHue = hueOf(hueTint.color);
}

// Steps run in a fixed order: rewiring, hue and saturation, lightness, clamp. Lightness from the
// HSL conversion passes through unchanged and is altered only by the curves on the RGB result.
AColor ColorCorrection::correct(const AColor& c) const {
  const Color rewired(rewire(rewireRed, c), rewire(rewireGreen, c), rewire(rewireBlue, c));
  // Alpha is taken from the incoming colour and skips all later steps, the clamp included.
  const float alpha = rewire(rewireAlpha, c);
  const HSL hsl = rgbToHsl(rewired);
  // A linear mix of two angles in degrees. With strength 0.25, a tint hue of 200 and a shifted hue
  // of 40, the result is 50 + 30 = 80. The shift fades as the strength grows and has no effect at
  // 1.
  const float hue = tintStrength * tintHue + (1.0f - tintStrength) * (hsl.h + hueShift);
  const float sat = std::min(1.0f, std::max(0.0f, hsl.s + saturation));
  Color v = hslToRgb(hue, sat, hsl.l);
  float* ch[3] = {&v.r, &v.g, &v.b};
  if (lightnessMode == 0) {
    // Contrast spreads values around 0.5 before the brightness is added: 0.6 with contrast 2 and
    // brightness 0.1 gives 0.2 + 0.5 + 0.1 = 0.8.
    for (float* x : ch) *x = (*x - 0.5f) * contrast + 0.5f + brightness;
  } else {
    for (float* x : ch) *x = advanced(*x, advBrightness, advContrast, advBase, advOffset);
    const int use[3] = {advUseRed, advUseGreen, advUseBlue};
    // A channel's own curve is applied on top of the common one, not in place of it. With
    // contrasts of 1 and offsets of 0, a common multiplier of 2 and a red one of 3 scale red by 6.
    for (int i = 0; i < 3; i++)
      if (use[i])
        *ch[i] = advanced(*ch[i], component(advRgbBrightness, i), component(advRgbContrast, i),
                          component(advRgbBase, i), component(advRgbOffset, i));
  }
  return AColor(clampUnit(v.r), clampUnit(v.g), clampUnit(v.b), alpha);
}

AColor ColorCorrection::getTexColor(TeskContext& rc) {
  return correct(textureMap ? textureMap->getTexColor(rc) : sourceColor);
}

void ColorCorrection::getTexColorBounds(AColor& lo, AColor& hi) {
  // The colour range follows from the final clamp in correct(). Alpha is not clamped there, so its
  // range stays wide open.
  lo = AColor(0, 0, 0, -1e18f);
  hi = AColor(1, 1, 1, 1e18f);
}

Vector ColorCorrection::getTexBump(TeskContext& rc) {
  return textureMap ? textureMap->getTexBump(rc) : Vector(0, 0, 0);
}

// Answers two targets: the parameter list, which names the one input texture, and the material
// descriptor. Any other target returns 0 with nothing written.
int ColorCorrection::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                   OCLData* data) {
  if (isRTTarget(target, rtTargetParamList)) {
    source.append("texture_map\n");
    return 1;
  }
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  source.printf("color %g %g %g\n", sourceColor.color.r, sourceColor.color.g, sourceColor.color.b);
  // Without a texture, the description ends after the plain colour, and the correction parameters
  // are not sent.
  if (!textureMap) return 1;
  getRTTexInterfaceSource(textureMap, output, "", target, source, data);
  writeRTSubtex(source);
  writeRTBitmap(source, lightnessMode == 1 ? rtSlotAdvanced : rtSlotStandard);
  // One bit per switch: the advanced mode with the red and blue curves on gives 1 + 2 + 8 = 11.
  const int flags = (lightnessMode == 1 ? 1 : 0) | (advUseRed == 1 ? 2 : 0) | (advUseGreen == 1 ? 4 : 0) |
                    (advUseBlue == 1 ? 8 : 0);
  // Four 4-bit codes; in double so that any code the scene gives prints as the sum.
  const double wiring = double(rewireRed) + 16.0 * rewireGreen + 256.0 * rewireBlue + 4096.0 * rewireAlpha;
  // The format takes exactly twelve numbers and is used as a plain carrier for parameters, so the
  // order of the arguments is the contract with whatever reads the description.
  const char* line = "uvw_transform %f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n";
  source.printf(line, hueShift, saturation, tintStrength, tintHue, brightness, contrast, advBrightness, advContrast,
                advBase, advOffset, double(flags), wiring);
  // The per-channel curves go into a second sub-texture as four RGB triples: brightness, contrast,
  // base, offset. Their switches have already been sent in the flags above.
  if (lightnessMode == 1) {
    writeRTSubtex(source);
    const Color& b = advRgbBrightness;
    const Color& c = advRgbContrast;
    const Color& s = advRgbBase;
    const Color& o = advRgbOffset;
    source.printf(line, b.r, b.g, b.b, c.r, c.g, c.b, s.r, s.g, s.b, o.r, o.g, o.b);
  }
  return 1;
}

}  // namespace TUtils
