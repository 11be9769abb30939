/*
 * Remaps a float or colour input through key curves into a float and a colour output. frameBegin
 * checks the plain numbers, turns the bias into an exponent and builds the curves of curveSpecs;
 * the look-ups rely on what it left. A look-up passes its input through norm, a curve and out, and
 * the colour output chooses its curves by type. The bounds methods follow the same paths with
 * curve ranges in place of values, so a change to a look-up needs the matching change there.
 */
#include "textures/standalone/remap/TexRemap.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// An input range narrower than this is widened to it.
constexpr float leastRange = 1e-6f;
// A bias nearer 0 than this is none; it is never below the floor.
constexpr float noBias = 1e-6f;
constexpr float biasFloor = -0.99f;
const AColor opaqueBlack(0, 0, 0, 1);

// The curves, their kinds and their parameters' stem.
struct CurveSpec {
  RemapCurve TexRemap::*curve;
  int kind;
  const char *positions, *values, *types;
};
// frameBegin builds just the curves listed here and finds their lists by these names, so the names
// must match those in declareParams letter for letter.
const CurveSpec curveSpecs[] = {
    {&TexRemap::floatCurve, RemapCurve::floatKind, "float_positions", "float_values", "float_types"},
    {&TexRemap::colorCurve, RemapCurve::colorKind, "color_positions", "color_colors", "color_types"},
    {&TexRemap::redCurve, RemapCurve::floatKind, "red_positions", "red_values", "red_types"},
    {&TexRemap::greenCurve, RemapCurve::floatKind, "green_positions", "green_values", "green_types"},
    {&TexRemap::blueCurve, RemapCurve::floatKind, "blue_positions", "blue_values", "blue_types"},
    {&TexRemap::hueCurve, RemapCurve::floatKind, "hue_positions", "hue_values", "hue_types"},
    {&TexRemap::saturationCurve, RemapCurve::floatKind, "saturation_positions", "saturation_values",
     "saturation_types"},
    {&TexRemap::valueCurve, RemapCurve::floatKind, "value_positions", "value_values", "value_types"},
};

// r, g, b of (h, s, v), h in turns.
Color fromHSV(float H, float S, float V) {
  if (S == 0) return Color(V, V, V);
  if (H == 1) H = 0;  // a full turn is red again, not sector 6
  const float l = 6 * H, k = std::floor(l), f = l - k;
  const float p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
  // k can leave 0 to 5 when the output range takes H outside 0 to 1; the clamp keeps a large k
  // convertible to int and sends such hues to the default sector. In range, H = 0.5 gives k = 3
  // and f = 0, and with S = V = 1 the colour (0, 1, 1).
  switch (int(std::clamp(k, -1.0f, 6.0f))) {
    case 0: return Color(V, t, p);
    case 1: return Color(q, V, p);
    case 2: return Color(p, V, t);
    case 3: return Color(p, q, V);
    case 4: return Color(t, p, V);
    default: return Color(V, p, q);
  }
}

// The range of a * b for a in [al, ah], b in [bl, bh].
void product(float al, float ah, float bl, float bh, float& lo, float& hi) {
  // The extremes of a product over two ranges lie at the corners, and with mixed signs any corner
  // may be the one: [-1, 2] times [0, 3] gives 0, -3, 0 and 6, so [-3, 6].
  const float p[4] = {al * bl, al * bh, ah * bl, ah * bh};
  lo = *std::min_element(p, p + 4), hi = *std::max_element(p, p + 4);
}
}  // namespace

TexRemap::TexRemap(TeskPluginDesc* desc) : TeskTexture(desc) {
  // The two outputs are the object's own texture parts.
  if (paramList) {
    paramList->setOutputParamCache("out_value", static_cast<TextureFloatInterface*>(this));
    paramList->setOutputParamCache("out_color", static_cast<TextureInterface*>(this));
  }
}

void TexRemap::declareParams(ParamBlock<TexRemap> p) {
  using T = TexRemap;
  p.Int("type", remapValue, "type of conversion: 0:RemapValue, 1:RemapColor, 2:RemapHSV.").bind(&T::type);
  p.TextureFloat("input_value").bind(&T::inputValue);
  p.Texture("input_color").bind(&T::inputColor);
  p.Float("input_bias", 0).bind(&T::bias);
  p.Float("input_min", 0).bind(&T::inputMin);
  p.Float("input_max", 1).bind(&T::inputMax);
  p.Float("output_min", 0).bind(&T::outputMin);
  p.Float("output_max", 1).bind(&T::outputMax);
  // The curve lists have no bind: frameBegin fetches them by name through curveSpecs.
  p.List("float_positions", "positions of the given float values");
  p.TextureFloat("float_values", 0, "the given float values").list();
  p.Int("float_types", 0, "interpolation types for the floats").list();
  p.List("color_positions", "the given float values");
  p.Texture("color_colors", "the given colors").list();
  p.Int("color_types", 0, "interpolation types for the colors").list();
  // One block of three per channel; the macro keeps each name and
  // description a literal (they outlive the descriptor).
#define TESK_REMAP_CHANNEL(name)                                                               \
  p.List(#name "_positions", "positions of the given values for the " #name " channel");     \
  p.TextureFloat(#name "_values", 0, "the given values for the " #name " channel").list(); \
  p.Int(#name "_types", 0, "interpolation types for the " #name " channel").list()
  // The macro joins the channel name to each suffix as text, so red yields red_positions,
  // red_values and red_types, the names curveSpecs looks up.
  TESK_REMAP_CHANNEL(red);
  TESK_REMAP_CHANNEL(green);
  TESK_REMAP_CHANNEL(blue);
  TESK_REMAP_CHANNEL(hue);
  TESK_REMAP_CHANNEL(saturation);
  TESK_REMAP_CHANNEL(value);
#undef TESK_REMAP_CHANNEL
  p.Bool("alpha_from_intensity", false,
         "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from the colors")
      .bind(&T::alphaFromIntensity);
  p.OutputTextureFloat("out_value", "the output value, depending on input_value and color params");
  p.OutputTexture("out_color", "the output color, depending on input_value/input_color and float params");
}

PluginInterface* TexRemap::getInterface(PluginInterfaceId id) {
  if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

void TexRemap::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  for (FiniteInput* in : {&biasInput, &inMinInput, &inMaxInput, &outMinInput, &outMaxInput})
    in->frameBegin(renderer, "TexRemap", this);
  inMin = inMinInput.value(inputMin), inMax = inMaxInput.value(inputMax);
  outMin = outMinInput.value(outputMin), outMax = outMaxInput.value(outputMax);
  // fabs leaves a reversed range, input_min above input_max, as it is; just a nearly empty one is
  // changed.
  if (std::fabs(inMin - inMax) < leastRange) inMax = inMin + leastRange;
  const double t = renderer ? renderer->getFrameData().t : 0;
  const ThreadManager* tm = renderer ? renderer->getSequenceData().threadManager : nullptr;
  const int threads = std::max(1, tm ? tm->getNumThreads() : 1);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* name = getPluginName() ? getPluginName() : "";
  // The curves are built whatever the type, as the float output reads floatCurve in each type and
  // the colour output picks among the others.
  for (const CurveSpec& c : curveSpecs) {
    const RemapCurve::Problems p = (this->*c.curve).build(threads, c.kind, getParameter(c.positions),
                                                          getParameter(c.values), getParameter(c.types), t, this);
    if (!log) continue;
    if (p.unequalLengths)
      log->warning("TexRemap \"%s\": %s, %s and %s differ in length; the first keys are used\n", name, c.positions,
                   c.values, c.types);
    if (p.notFinite)
      log->warning("TexRemap \"%s\": a key of %s and %s is not a finite number; it is left out\n", name,
                   c.positions, c.values);
  }
  bias = biasInput.value(bias);
  if (std::fabs(bias) < noBias) {
    biasExponent = 1;
  } else {
    // The floor keeps 1 + bias at about 0.01 or more, so the exponent stays near 199 at most. A
    // bias of 0.5 gives 0.5 / 1.5 = 1/3 and lifts an input of 0.5 to about 0.79; -0.5 gives 3 and
    // lowers it to 0.125.
    bias = std::max(biasFloor, bias);
    biasExponent = (1 - bias) / (1 + bias);
  }
}

float TexRemap::inputAt(TeskContext& rc) const {
  float x = norm(inputValue ? inputValue->getTexFloat(rc) : 0);
  // pow of a negative base with a fractional exponent is NaN, hence the clamp to 0. With no bias a
  // negative x goes to the curve as it is.
  if (biasExponent != 1) x = std::pow(std::max(0.0f, x), biasExponent);
  return x;
}

float TexRemap::getTexFloat(TeskContext& rc) { return out(floatCurve.floatAt(inputAt(rc), rc)); }

AColor TexRemap::getTexColor(TeskContext& rc) {
  AColor r = opaqueBlack;
  if (type == remapValue) {
    const AColor c = colorCurve.colorAt(inputAt(rc), rc);
    // The curve's alpha goes through out as well, while types 1 and 2 keep the input's alpha.
    r = AColor(out(c.color.r), out(c.color.g), out(c.color.b), out(c.alpha));
  } else if (type == remapColor || type == remapHSV) {
    const AColor c = inputColor ? inputColor->getTexColor(rc) : opaqueBlack;
    if (type == remapColor) {
      // Each channel goes through norm and its own curve; the bias takes no part, since it is
      // inputAt that applies it.
      r = AColor(out(redCurve.floatAt(norm(c.color.r), rc)), out(greenCurve.floatAt(norm(c.color.g), rc)),
                 out(blueCurve.floatAt(norm(c.color.b), rc)), c.alpha);
    } else {
      const float v = std::max({c.color.r, c.color.g, c.color.b}), d = v - std::min({c.color.r, c.color.g, c.color.b});
      float h = 0, s = 0;
      // A grey has d = 0 and keeps h and s at 0, which avoids dividing by d. For (0, 0.5, 1), v, d
      // and s are 1 and h is (0 - 0.5) / 1 + 4 = 3.5, or 210 degrees.
      if (d > 0) {
        s = d / v;
        h = c.color.r == v ? (c.color.g - c.color.b) / d : c.color.g == v ? (c.color.b - c.color.r) / d + 2
                                                                          : (c.color.r - c.color.g) / d + 4;
        h *= 60;
        // Negative when red is the largest and blue exceeds green: (1, 0, 0.5) gives -30, which
        // becomes 330.
        if (h < 0) h += 360;
      }
      const float H = out(hueCurve.floatAt(norm(h / 360), rc)), S = out(saturationCurve.floatAt(norm(s), rc)),
                  V = out(valueCurve.floatAt(norm(v), rc));
      r = AColor(fromHSV(H, S, V), c.alpha);
    }
  }
  // Done last, so the intensity is that of the remapped colour and replaces the alpha set above.
  if (alphaFromIntensity) r.alpha = (r.color.r + r.color.g + r.color.b) / 3;
  return r;
}

void TexRemap::getTexFloatBounds(float& lo, float& hi) {
  float l, h;
  floatCurve.floatRange(l, h);
  // out may swap the two ends when the output range is reversed, so both are compared. This holds
  // only while out is monotonic.
  lo = std::min(out(l), out(h)), hi = std::max(out(l), out(h));
}

void TexRemap::getTexColorBounds(AColor& lo, AColor& hi) {
  float l[4] = {0, 0, 0, 1}, h[4] = {0, 0, 0, 1};
  auto mapped = [&](float a, float b, int k) {
    l[k] = std::min(out(a), out(b)), h[k] = std::max(out(a), out(b));
  };
  // The input's alpha, which types 1 and 2 keep.
  AColor inLo = opaqueBlack, inHi = opaqueBlack;
  if (inputColor) inputColor->getTexColorBounds(inLo, inHi);
  if (type == remapValue) {
    AColor cl, ch;
    colorCurve.colorRange(cl, ch);
    mapped(cl.color.r, ch.color.r, 0), mapped(cl.color.g, ch.color.g, 1), mapped(cl.color.b, ch.color.b, 2);
    mapped(cl.alpha, ch.alpha, 3);
  } else if (type == remapColor) {
    const RemapCurve* curves[3] = {&redCurve, &greenCurve, &blueCurve};
    for (int k = 0; k < 3; k++) {
      float a, b;
      curves[k]->floatRange(a, b);
      mapped(a, b, k);
    }
    l[3] = inLo.alpha, h[3] = inHi.alpha;
  } else if (type == remapHSV) {
    // Each channel is V (1 - S g) for some g in [0, 1].
    float vl, vh, sl, sh, a, b;
    valueCurve.floatRange(a, b);
    vl = std::min(out(a), out(b)), vh = std::max(out(a), out(b));
    saturationCurve.floatRange(a, b);
    sl = std::min(out(a), out(b)), sh = std::max(out(a), out(b));
    float cl, ch;
    // The hue decides nothing but g, so its curve is not asked. The comparisons with 0 keep the
    // factor 1, which g = 0 gives, inside the range. With V in [0.5, 1] and S in [0, 0.4] the
    // factor spans [0.6, 1] and the channels [0.3, 1].
    product(vl, vh, 1 - std::max(0.0f, sh), 1 - std::min(0.0f, sl), cl, ch);
    for (int k = 0; k < 3; k++) l[k] = cl, h[k] = ch;
    l[3] = inLo.alpha, h[3] = inHi.alpha;
  }
  // The mean rises with each channel, so the means of the low and high ends bound it. This must
  // follow the branches that fill channels 0 to 2.
  if (alphaFromIntensity) l[3] = (l[0] + l[1] + l[2]) / 3, h[3] = (h[0] + h[1] + h[2]) / 3;
  lo = AColor(l[0], l[1], l[2], l[3]);
  hi = AColor(h[0], h[1], h[2], h[3]);
}

int TexRemap::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                            OCLData* data) {
  // For another target nothing is written and 0 is returned. Past this point the result is 1, even
  // for an output name that is neither color nor float.
  if (!target || std::string(target) != "MaterialDescriptor") return 0;
  const std::string o = output ? output : "";
  if (o == "color") {
    if (inputColor)
      getRTTexInterfaceSource(inputColor, output, varName, target, source, data);
    else
      source.append("color 0.0 0.0 0.0\n");
  } else if (o == "float") {
    PluginBase* owner = inputValue ? inputValue->getPlugin() : nullptr;
    // A missing input, one with no plug-in and one whose plug-in has no EXT_RTTEX part all end in
    // the constant 0.
    auto* rt = owner ? static_cast<RTTexInterface*>(owner->getInterface(EXT_RTTEX)) : nullptr;
    if (rt)
      rt->writeRTSource("float", "", target, source, data);
    else
      source.append("float 0.0\n");
  }
  return 1;
}

namespace {
// remapDesc stands before libDesc, which takes its address: statics in one source file are
// initialised in the order they are defined.
PluginClassDesc<TexRemap> remapDesc(200704170, "TexRemap", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexRemap", "Remap Texture plugin for Tesk", &remapDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
