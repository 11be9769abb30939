/*
 * Corrects one colour per call by passing a working copy through a fixed chain: pre-process, HSL,
 * HSV, channel rebuild, post-process. The untouched input is kept beside the copy, because the
 * channel rebuild can read either. Offset and gain textures of the enabled stages are sampled into
 * local structs first, and the stages then do plain arithmetic on those numbers. The HSL and HSV
 * triples are computed even when their stages are off, since the rebuild may ask for them. Bump is
 * handed through from the input texture, and the real-time description is written separately from
 * a small part of the parameters.
 */
#include "textures/maxstyle/ColorCorrect.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/HSLColor.h"

#include <cmath>

namespace TUtils {

using namespace hslcolor;

namespace {

constexpr const char* channelText =
    "0-red, 1-green, 2-blue, 3-alpha, 4-intensity, 5-in_red, 6-in_green, 7-in_blue, 8-in_alpha, 9-in_intensity, "
    "10-hsl_hue, 11-hsl_saturation, 12-hsl_lightness, 13-hsv_hue, 14-hsv_saturation, 15-hsv_value";

// The defaults of the float-texture parameters, also taken when the scene
// leaves one unset (the binding then holds no texture).
constexpr float offsetDefault = 0.0f;
constexpr float gainDefault = 1.0f;
// The hue gain is added to the hue in degrees, not multiplied, so its neutral value is 0 rather
// than 1.
constexpr float hueGainDefault = 0.0f;

float at(TextureFloatInterface* t, float def, TeskContext& rc) { return t ? t->getTexFloat(rc) : def; }

// Returns a pointer into the caller's colour so that loops can modify channels in place. Index 3,
// like any other index outside 0 to 2, means alpha.
float* channelOf(AColor& c, int i) { return i == 0 ? &c.color.r : i == 1 ? &c.color.g : i == 2 ? &c.color.b : &c.alpha; }

// Clamps every channel to [lo, hi], then maps that range onto [0, 1]; an
// empty range (lo equal to hi) maps to 0 rather than dividing by zero.
void clampChannels(AColor& c, int channels, float lo, float hi, bool normalize) {
  for (int i = 0; i < channels; i++) {
    // If lo lies above hi, the result is hi whatever the value was. A NaN becomes lo, because
    // std::max returns its first argument when the comparison fails.
    float* v = channelOf(c, i);
    *v = std::min(hi, std::max(lo, *v));
    // With lo 0.2 and hi 0.7, a value of 0.45 becomes 0.25 / 0.5 = 0.5.
    if (normalize) *v = hi != lo ? (*v - lo) / (hi - lo) : 0.0f;
  }
}

// A hue plus its shifts, kept in (-360, 360) with the sign of the sum.
float shiftedHue(float gain, float offset, float hue) {
  // fmod keeps the sign of its first argument: 20 + 350 + 30 gives 40, while 0 - 30 + 10 stays
  // -20. Callers therefore have to accept negative hues.
  return float(std::fmod(double(gain) + double(offset) + double(hue), 360.0));
}

// A model stage's textures at a point; nothing is evaluated for a stage
// that is off.
struct StageValues {
  // These zeros are not neutral, since a gain of 0 would wipe out its channel. They may be applied
  // only after the stage's switch has been tested, as getTexColor does.
  float hueGain = 0, saturationOffset = 0, saturationGain = 0, levelOffset = 0, levelGain = 0;
};

StageValues valuesAt(const ColorCorrect::ModelStage& stage, TeskContext& rc) {
  StageValues v;
  if (!stage.on) return v;
  v.hueGain = at(stage.hueGain, hueGainDefault, rc);
  v.saturationOffset = at(stage.saturationOffset, offsetDefault, rc);
  v.saturationGain = at(stage.saturationGain, gainDefault, rc);
  v.levelOffset = at(stage.levelOffset, offsetDefault, rc);
  v.levelGain = at(stage.levelGain, gainDefault, rc);
  return v;
}

}  // namespace

// The two model stages and the four output channels repeat the same parameters under different
// names, so tables pair the names with a pointer to the member they fill. A new field in
// ModelStage or Channel needs a name in each row and a bind in the loop.
void ColorCorrect::declareParams(ParamBlock<ColorCorrect> p) {
  using C = ColorCorrect;
  p.AColor("source_color", AColor(0, 0, 0, 0), "Source color").bind(&C::sourceColor);
  p.Texture("texture_map", "The texture being color corrected").bind(&C::textureMap);
  p.Bool("preprocess", false, "true to enable preprocessing").bind(&C::preprocess);
  p.Float("pre_brightness", 0, "Added to the texture brightness").bind(&C::preBrightness);
  p.Float("pre_contrast", 1, "Contrast").bind(&C::preContrast);
  p.Float("pre_gamma", 1, "Gamma").bind(&C::preGamma);
  p.Bool("pre_mono", false, "true to convert to grayscale").bind(&C::preMono);
  p.Bool("pre_invert", false, "true to invert the input color").bind(&C::preInvert);
  p.Bool("pre_unmult_alpha", false, "true to unmultiply alpha").bind(&C::preUnmultAlpha);
  p.Bool("pre_clamp", false, "true to clamp the input color").bind(&C::preClamp);
  p.Float("pre_clamp_min", 0, "low clamp value").bind(&C::preClampMin);
  p.Float("pre_clamp_max", 1, "high clamp value").bind(&C::preClampMax);
  p.Bool("pre_clamp_normalize", false, "true to normalize the clamped input to 0.0-1.0").bind(&C::preClampNormalize);
  const struct {
    const char *on, *hueOffset, *hueGain, *saturationOffset, *saturationGain, *levelOffset, *levelGain;
    ModelStage C::*stage;
  } models[] = {{"hsl_on", "hsl_hue_offset", "hsl_hue_gain", "hsl_saturation_offset", "hsl_saturation_gain",
                 "hsl_lightness_offset", "hsl_lightness_gain", &C::hsl},
                {"hsv_on", "hsv_hue_offset", "hsv_hue_gain", "hsv_saturation_offset", "hsv_saturation_gain",
                 "hsv_value_offset", "hsv_value_gain", &C::hsv}};
  for (const auto& model : models) {
    // The nested block binds relative to the stage struct, which lets one set of member pointers
    // serve both hsl and hsv.
    ParamBlock<ModelStage> m = p.record(model.stage);
    m.Bool(model.on, false).bind(&ModelStage::on);
    m.Float(model.hueOffset, 0).bind(&ModelStage::hueOffset);
    m.TextureFloat(model.hueGain, hueGainDefault).bind(&ModelStage::hueGain);
    m.TextureFloat(model.saturationOffset, offsetDefault).bind(&ModelStage::saturationOffset);
    m.TextureFloat(model.saturationGain, gainDefault).bind(&ModelStage::saturationGain);
    m.TextureFloat(model.levelOffset, offsetDefault).bind(&ModelStage::levelOffset);
    m.TextureFloat(model.levelGain, gainDefault).bind(&ModelStage::levelGain);
  }
  p.Bool("rgba_on", false).bind(&C::rgbaOn);
  const struct {
    const char *code, *offset, *gain;
    Channel C::*channel;
  } channels[] = {{"red_channel", "red_offset", "red_gain", &C::red},
                  {"green_channel", "green_offset", "green_gain", &C::green},
                  {"blue_channel", "blue_offset", "blue_gain", &C::blue},
                  {"alpha_channel", "alpha_offset", "alpha_gain", &C::alpha}};
  for (const auto& ch : channels) {
    ParamBlock<Channel> c = p.record(ch.channel);
    // The code defaults to 0 for all four channels, so switching on rgba_on alone copies red into
    // green, blue and alpha as well.
    c.Int(ch.code, 0, channelText).bind(&Channel::code);
    c.TextureFloat(ch.offset, offsetDefault).bind(&Channel::offset);
    c.TextureFloat(ch.gain, gainDefault).bind(&Channel::gain);
  }
  p.Bool("premultiply_new_alpha", false).bind(&C::premultiplyNewAlpha);
  p.Bool("postprocess", false).bind(&C::postprocess);
  p.Bool("post_mono", false).bind(&C::postMono);
  p.Bool("post_invert", false).bind(&C::postInvert);
  p.Bool("post_clamp", false).bind(&C::postClamp);
  p.Float("post_clamp_min", 0).bind(&C::postClampMin);
  p.Float("post_clamp_max", 1).bind(&C::postClampMax);
  p.Bool("post_clamp_normalize", false).bind(&C::postClampNormalize);
}

PluginInterface* ColorCorrect::getInterface(PluginInterfaceId id) {
  // The cast selects the RTTexInterface base, whose address within the object can differ from that
  // of the TeskTexture base.
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

AColor ColorCorrect::getTexColor(TeskContext& rc) {
  // Kept unchanged to the end: source codes 5 to 9 read it after the stages have altered c.
  const AColor input = textureMap ? textureMap->getTexColor(rc) : sourceColor;
  AColor c = input;

  // The textures of the enabled stages, all before any stage runs.
  const StageValues hslAt = valuesAt(hsl, rc), hsvAt = valuesAt(hsv, rc);
  // The order must match the indices of channelOf, because the rebuild uses one index for both.
  const Channel* channels[4] = {&red, &green, &blue, &alpha};
  float offsets[4] = {}, gains[4] = {};
  if (rgbaOn)
    for (int i = 0; i < 4; i++) {
      offsets[i] = at(channels[i]->offset, offsetDefault, rc);
      gains[i] = at(channels[i]->gain, gainDefault, rc);
    }

  if (preprocess) {
    // Grey conversion takes precedence: when it is on, the colour is not unpremultiplied. The
    // alpha threshold keeps the division away from zero.
    if (preMono) {
      c.color = Color(mean(c.color));
    } else if (preUnmultAlpha && c.alpha > 1e-6f) {
      c.color = Color(c.color.r / c.alpha, c.color.g / c.alpha, c.color.b / c.alpha);
    }
    // Gamma is a direct exponent and also applies to alpha: with a gamma of 2, 0.5 becomes 0.25.
    if (1.0f - preGamma != 0.0f)
      for (int i = 0; i < 4; i++) *channelOf(c, i) = std::pow(*channelOf(c, i), preGamma);
    if (preInvert)
      for (int i = 0; i < 4; i++) *channelOf(c, i) = 1.0f - *channelOf(c, i);
    // Contrast pivots on 0.5 and brightness is added afterwards, so it is not scaled: 0.7 with
    // contrast 2 and brightness 0.1 gives 0.4 + 0.5 + 0.1 = 1. Alpha is treated the same way.
    for (int i = 0; i < 4; i++) *channelOf(c, i) = (*channelOf(c, i) - 0.5f) * preContrast + 0.5f + preBrightness;
    if (preClamp) clampChannels(c, 4, preClampMin, preClampMax, preClampNormalize);
  }

  // Needed even with the stage off, because source codes 10 to 12 read it. With the stage on, they
  // see the adjusted values.
  HSL hslNow = rgbToHsl(c.color);
  if (hsl.on) {
    hslNow.h = shiftedHue(hslAt.hueGain, hsl.hueOffset, hslNow.h);
    hslNow.s = hslAt.saturationOffset + hslAt.saturationGain * hslNow.s;
    hslNow.l = hslAt.levelOffset + hslAt.levelGain * hslNow.l;
    // Alpha is reset to 1 here and again in the HSV stage. Past either stage, the incoming alpha
    // is reachable only as source code 8.
    c = AColor(hslToRgb(hslNow.h, hslNow.s, hslNow.l), 1.0f);
  }

  // Derived from the colour as the HSL stage left it, so the two adjustments accumulate.
  HSV hsvNow = rgbToHsv(c.color);
  if (hsv.on) {
    hsvNow.h = shiftedHue(hsvAt.hueGain, hsv.hueOffset, hsvNow.h);
    hsvNow.s = hsvAt.saturationOffset + hsvAt.saturationGain * hsvNow.s;
    hsvNow.v = hsvAt.levelOffset + hsvAt.levelGain * hsvNow.v;
    c = AColor(hsvToRgb(hsvNow), 1.0f);
  }

  if (rgbaOn) {
    // Captures by reference, so codes 0 to 4 see the colour after the HSV stage. Hues are scaled
    // from degrees to a fraction of a turn, 180 giving 0.5, and an unknown code yields 0.
    auto sourceOf = [&](int code) {
      switch (code) {
        case 0: return c.color.r;
        case 1: return c.color.g;
        case 2: return c.color.b;
        case 3: return c.alpha;
        case 4: return mean(c.color);
        case 5: return input.color.r;
        case 6: return input.color.g;
        case 7: return input.color.b;
        case 8: return input.alpha;
        case 9: return mean(input.color);
        case 10: return hslNow.h / 360.0f;
        case 11: return hslNow.s;
        case 12: return hslNow.l;
        case 13: return hsvNow.h / 360.0f;
        case 14: return hsvNow.s;
        case 15: return hsvNow.v;
        default: return 0.0f;
      }
    };
    float sources[4];
    // All four sources are read before any channel is written. Otherwise swapping red and green
    // would read a red that had already been replaced.
    for (int i = 0; i < 4; i++) sources[i] = sourceOf(channels[i]->code);
    for (int i = 0; i < 4; i++) *channelOf(c, i) = offsets[i] + gains[i] * sources[i];
    // Uses the alpha just rebuilt, including its offset and gain.
    if (premultiplyNewAlpha) c.color = c.color * c.alpha;
  }

  if (postprocess) {
    if (postMono) c.color = Color(mean(c.color));
    // Unlike the pre-process inversion, the alpha stays.
    if (postInvert) c.color = Color(1.0f - c.color.r, 1.0f - c.color.g, 1.0f - c.color.b);
    // Runs last, so the limits apply to the inverted values. Alpha is clamped and normalized along
    // with the colour.
    if (postClamp) clampChannels(c, 4, postClampMin, postClampMax, postClampNormalize);
  }
  return c;
}

void ColorCorrect::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
  hi = AColor(1e18f, 1e18f, 1e18f, 1e18f);
}

// The correction does not touch the bump; without a texture there is none.
Vector ColorCorrect::getTexBump(TeskContext& rc) { return textureMap ? textureMap->getTexBump(rc) : Vector(0, 0, 0); }

// Returns 1 when a description was written, and 0, with nothing written, for any target other than
// the material descriptor.
int ColorCorrect::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  // The gamma is described whether or not the pre-process is on.
  const bool gamma = 1.0f - preGamma != 0.0f;
  // The constant colour has the gamma baked in, whereas the texture cannot be altered here and
  // gets a separate gamma line after its own description.
  Color c = sourceColor.color;
  if (gamma) c = Color(std::pow(c.r, preGamma), std::pow(c.g, preGamma), std::pow(c.b, preGamma));
  source.printf("color %g %g %g\n", c.r, c.g, c.b);
  if (textureMap) getRTTexInterfaceSource(textureMap, output, "", target, source, data);
  if (gamma) source.printf("gamma %g\n", preGamma);
  return 1;
}

}  // namespace TUtils
