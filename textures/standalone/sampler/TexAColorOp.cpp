/*
 * Evaluates arithmetic on two colours, each scaled by a float multiplier, and describes some of
 * the results to the real-time path. frameBegin hands each output its own copy of the input
 * pointers; from then on an output computes its value, bump and bounds from that copy alone,
 * sharing no results with the others. Bounds come from interval arithmetic on the input ranges,
 * and bumps from the derivative rules applied to channel means. The plug-in's own look-ups are
 * passed on to the output that `mode` selects, while its real-time description is built from its
 * own pointers.
 */
#include "textures/standalone/sampler/TexAColorOp.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

#include <cmath>
#include <cstring>

namespace TUtils::samplerinfo {

namespace {

// This slot serves the plug-in, the difference and the absolute difference alike; the mode line
// written after it tells them apart.
constexpr int rtSlotOperation = -995;
constexpr int rtSlotIntensity = -994;
// The red, green, blue and alpha writers' slots.
constexpr int rtSlotChannel[4] = {-992, -991, -990, -989};

// Indexing from the address of r relies on r, g and b being adjacent floats in that order; alpha
// is read by name.
float channelOf(const AColor& c, int k) { return k < 3 ? (&c.color.r)[k] : c.alpha; }

// Per channel of the two scaled colours: the value op gives.
template <class Op>
AColor perChannel(const AColor& a, float ma, const AColor& b, float mb, Op op) {
  float c[4];
  // Alpha is scaled and combined like the colour channels, so a caller that wants another alpha
  // has to overwrite it afterwards.
  for (int k = 0; k < 4; k++) c[k] = op(channelOf(a, k) * ma, channelOf(b, k) * mb);
  return ColorOperands::colorOf(c);
}

// A null output name matches nothing.
bool isOutput(const char* output, const char* name) { return output && std::strcmp(output, name) == 0; }

// Writes the description of `input`, or `standIn` when it is unconnected;
// the writer's answer (0 when unconnected), then "subtex".
int writeInput(RTTexInterface& writer, PluginInterface* input, const char* standIn, const char* output,
               const char* varName, const char* target, ShaderSource& source, OCLData* data) {
  int written = 0;
  if (input)
    written = writer.getRTTexInterfaceSource(input, output, varName, target, source, data);
  else
    source.append(standIn);
  writeRTSubtex(source);
  return written;
}

constexpr const char* blackStandIn = "color 0.0 0.0 0.0\n";
constexpr const char* whiteStandIn = "color 1.0 1.0 1.0\n";

}  // namespace

void ColorInput::range(Interval out[4]) const {
  // Without a texture both ends stay 0, which matches the value an unconnected colour has.
  AColor lo(0, 0, 0, 0), hi(0, 0, 0, 0);
  if (tex) tex->getTexColorBounds(lo, hi);
  for (int k = 0; k < 4; k++) out[k] = {channelOf(lo, k), channelOf(hi, k)};
}

// This is the product rule with the colour reduced to its mean: for a multiplier of 0.5 and a mean
// of 0.6, the colour's bump counts 0.5 times and the multiplier's 0.6 times. With no multiplier
// connected the second term vanishes and the colour's own bump remains.
Vector ColorOperands::bumpA(TeskContext& rc) const {
  return colA.bump(rc) * ma(rc) + multA.bump(rc) * intensity(colA.value(rc));
}
Vector ColorOperands::bumpB(TeskContext& rc) const {
  return colB.bump(rc) * mb(rc) + multB.bump(rc) * intensity(colB.value(rc));
}

void ColorOperands::scaledRangeA(Interval out[4]) const {
  colA.range(out);
  const Interval m = multA.range(1);
  // The interval product tries all four end pairs, so a negative multiplier is covered too:
  // 0.2..0.8 times -1..0.5 gives -0.8..0.4.
  for (int k = 0; k < 4; k++) out[k] = out[k] * m;
}
void ColorOperands::scaledRangeB(Interval out[4]) const {
  colB.range(out);
  const Interval m = multB.range(1);
  for (int k = 0; k < 4; k++) out[k] = out[k] * m;
}

void ColorOperands::toBounds(const Interval r[4], AColor& lo, AColor& hi) const {
  // The stand-by of 0 is not reached here, because the range is asked for only when result_alpha
  // is connected. Otherwise the caller's fourth range stands, so callers have to fill it.
  const Interval a = resultAlpha.tex ? resultAlpha.range(0) : r[3];
  lo = AColor(r[0].lo, r[1].lo, r[2].lo, a.lo);
  hi = AColor(r[0].hi, r[1].hi, r[2].hi, a.hi);
}

AColor ColorMulTex::getTexColor(TeskContext& rc) {
  const AColor A = colA.value(rc);
  const float m = ma(rc);
  // The multiplier scales the colour only; alpha passes through unscaled unless result_alpha
  // replaces it.
  return AColor(A.color.r * m, A.color.g * m, A.color.b * m, alphaOr(rc, A.alpha));
}

AColor ColorProdTex::getTexColor(TeskContext& rc) {
  const AColor A = colA.value(rc), B = colB.value(rc);
  // Both multipliers are joined first and applied after the channel product, alpha included:
  // channels 0.5 and 0.8 with multipliers 2 and 0.5 give 0.4 * 1 = 0.4. The bounds follow the same
  // grouping.
  const float m = ma(rc) * mb(rc);
  AColor c = perChannel(A, 1, B, 1, [m](float a, float b) { return (a * b) * m; });
  c.alpha = alphaOr(rc, c.alpha);
  return c;
}
Vector ColorProdTex::getTexBump(TeskContext& rc) {
  const float a = ma(rc), b = mb(rc);
  // Product rule over the scaled colours: each one's bump is weighted by the scaled mean of the
  // other. An unconnected colour has mean and bump 0, so the whole result is then 0.
  return bumpA(rc) * (b * intensity(colB.value(rc))) + bumpB(rc) * (a * intensity(colA.value(rc)));
}
void ColorProdTex::ranges(Interval out[4]) {
  Interval a[4], b[4];
  colA.range(a);
  colB.range(b);
  const Interval m = multA.range(1) * multB.range(1);
  for (int k = 0; k < 4; k++) out[k] = (a[k] * b[k]) * m;
}

AColor ColorDivTex::getTexColor(TeskContext& rc) {
  // The guard looks at the scaled divisor, channel by channel: 0.6 over 0.5 * 0.4 gives 3, while a
  // channel whose scaled divisor is 0 gives 0. With colour b unconnected all four quotients are
  // therefore 0.
  AColor c = perChannel(colA.value(rc), ma(rc), colB.value(rc), mb(rc), guardedDivide);
  c.alpha = alphaOr(rc, c.alpha);
  return c;
}
Vector ColorDivTex::getTexBump(TeskContext& rc) {
  const float a = ma(rc), b = mb(rc);
  const float denominator = intensity(colB.value(rc)) * b;
  // The quotient rule below divides by the square of the denominator, so a near-zero one has to
  // leave first; the limit is the one guardedDivide uses.
  if (std::fabs(denominator) < smallestDivisor) return noBump;
  return (bumpA(rc) * denominator - bumpB(rc) * (a * intensity(colA.value(rc)))) / (denominator * denominator);
}
void ColorDivTex::ranges(Interval out[4]) {
  Interval a[4], b[4];
  colA.range(a);
  colB.range(b);
  const Interval m = multA.range(1) / multB.range(1);
  for (int k = 0; k < 4; k++) out[k] = (a[k] / b[k]) * m;
}

AColor ColorMinTex::getTexColor(TeskContext& rc) {
  // The choice is made for each channel by itself, so the result can mix both colours. An
  // unconnected colour takes part as 0 and wins over any positive channel.
  AColor c = perChannel(colA.value(rc), ma(rc), colB.value(rc), mb(rc), [](float a, float b) { return a < b ? a : b; });
  c.alpha = alphaOr(rc, c.alpha);
  return c;
}
Vector ColorMinTex::getTexBump(TeskContext& rc) {
  return intensity(colA.value(rc)) < intensity(colB.value(rc)) ? bumpA(rc) : bumpB(rc);
}
void ColorMinTex::ranges(Interval out[4]) {
  Interval a[4], b[4];
  scaledRangeA(a);
  scaledRangeB(b);
  // The minimum can exceed neither upper end, so both ends take the smaller one: 0.2..0.9 and
  // 0.4..0.5 give 0.2..0.5.
  for (int k = 0; k < 4; k++) out[k] = {std::min(a[k].lo, b[k].lo), std::min(a[k].hi, b[k].hi)};
}

AColor ColorZazEvo::getTexColor(TeskContext& rc) {
  // Chosen channel by channel: scaled colours (0.9, 0.1, 0) and (0.4, 0.6, 0) give (0.9, 0.6, 0),
  // which is neither input.
  AColor c = perChannel(colA.value(rc), ma(rc), colB.value(rc), mb(rc), [](float a, float b) { return a > b ? a : b; });
  c.alpha = alphaOr(rc, c.alpha);
  return c;
}
Vector ColorZazEvo::getTexBump(TeskContext& rc) {
  return intensity(colA.value(rc)) > intensity(colB.value(rc)) ? bumpA(rc) : bumpB(rc);
}
void ColorZazEvo::ranges(Interval out[4]) {
  Interval a[4], b[4];
  scaledRangeA(a);
  scaledRangeB(b);
  // The mirror of the minimum: 0.2..0.9 and 0.4..0.5 give 0.4..0.9.
  for (int k = 0; k < 4; k++) out[k] = {std::max(a[k].lo, b[k].lo), std::max(a[k].hi, b[k].hi)};
}

AColor ColorAddTex::getTexColor(TeskContext& rc) {
  const AColor A = colA.value(rc);
  AColor c = perChannel(A, ma(rc), colB.value(rc), mb(rc), [](float a, float b) { return a + b; });
  // Replaces the alpha sum from perChannel with the first colour's unscaled alpha, unless
  // result_alpha is connected. The second colour's alpha has no effect on a sum.
  c.alpha = alphaOr(rc, A.alpha);
  return c;
}
Vector ColorAddTex::getTexBump(TeskContext& rc) { return bumpA(rc) + bumpB(rc); }
void ColorAddTex::ranges(Interval out[4]) {
  Interval a[4], b[4];
  scaledRangeA(a);
  scaledRangeB(b);
  for (int k = 0; k < 3; k++) out[k] = a[k] + b[k];
  // Reuses the array to fetch the unscaled ranges, since the alpha of a sum is not multiplied; the
  // colour sums above have to be finished by then.
  colA.range(a);
  out[3] = a[3];
}

AColor ColorPowTex::getTexColor(TeskContext& rc) {
  const AColor A = colA.value(rc);
  // The second multiplier is the exponent here and the second colour is not read. Unconnected, the
  // exponent is 1 and the scaled colour comes back unchanged.
  const float a = ma(rc), b = mb(rc);
  return AColor(std::pow(A.color.r * a, b), std::pow(A.color.g * a, b), std::pow(A.color.b * a, b),
                alphaOr(rc, A.alpha));
}
Vector ColorPowTex::getTexBump(TeskContext&) { return noBump; }
void ColorPowTex::ranges(Interval out[4]) {
  Interval a[4];
  scaledRangeA(a);
  // For positive bases the power is monotone in base and in exponent, so its extremes lie at the
  // four corners: bases 0.25..1 with exponents 0.5..2 give 0.5, 0.0625, 1 and 1, hence 0.0625..1.
  const Interval x = multB.range(1);
  for (int k = 0; k < 3; k++)
    out[k] = Interval::of(
        {std::pow(a[k].lo, x.lo), std::pow(a[k].lo, x.hi), std::pow(a[k].hi, x.lo), std::pow(a[k].hi, x.hi)});
  colA.range(a);
  out[3] = a[3];
}

// Ids other than these two get null without asking the base class. The cast matters because the
// object has several interface bases, and the caller needs the address of the texture one.
PluginInterface* ColorSubTex::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return &rt;
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  return nullptr;
}
AColor ColorSubTex::getTexColor(TeskContext& rc) {
  const AColor A = colA.value(rc);
  AColor c = perChannel(A, ma(rc), colB.value(rc), mb(rc), [](float a, float b) { return a - b; });
  c.alpha = alphaOr(rc, A.alpha);
  // Applied after the alpha has been settled, so a negative result_alpha value is made positive as
  // well.
  if (absolute) c = AColor(std::fabs(c.color.r), std::fabs(c.color.g), std::fabs(c.color.b), std::fabs(c.alpha));
  return c;
}
Vector ColorSubTex::getTexBump(TeskContext& rc) {
  const Vector d = bumpA(rc) - bumpB(rc);
  if (!absolute) return d;
  // The slope of |x| is that of x with its sign flipped where x is negative. The sign is judged on
  // the scaled means: 0.2 against 0.5 gives -d. Equal means also take -d.
  return intensity(colA.value(rc)) * ma(rc) > intensity(colB.value(rc)) * mb(rc) ? d : -d;
}
void ColorSubTex::ranges(Interval out[4]) const {
  Interval a[4], b[4];
  scaledRangeA(a);
  scaledRangeB(b);
  for (int k = 0; k < 3; k++) out[k] = a[k] - b[k];
  colA.range(a);
  out[3] = a[3];
}
// Folding turns a colour range of -0.3..0.1 into 0..0.3, and a wholly negative -0.5..-0.2 into
// 0..0.5, which is wider than needed but still contains every value.
void ColorSubTex::getTexColorBounds(AColor& lo, AColor& hi) {
  Interval r[4];
  ranges(r);
  // The absolute difference folds each colour range at 0; the alpha range is the difference's.
  if (absolute)
    for (int k = 0; k < 3; k++)
      if (r[k].lo < 0) r[k] = {0, std::max(-r[k].lo, r[k].hi)};
  toBounds(r, lo, hi);
}
int ColorSubTex::writeRT(RTTexInterface& self, const char* output, const char* varName, const char* target,
                         ShaderSource& source, OCLData* data) {
  // Other targets are refused before anything is appended, so the source is left untouched when
  // the answer is 0 here.
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  return writeColorOpSections(self, *this, output, varName, target, source, data,
                              absolute ? TexAColorOp::modeAbsoluteDifference : TexAColorOp::modeDifference);
}

PluginInterface* ChannelTex::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return &rt;
  if (id == EXT_TEXTURE_FLOAT && channel != intensityChannel) return static_cast<TextureFloatInterface*>(this);
  return PluginBase::getInterface(id);
}
float ChannelTex::getTexFloat(TeskContext& rc) {
  const AColor A = colA.value(rc);
  const float m = ma(rc);
  // Intensity is the mean of r, g and b times the multiplier; alpha takes no part.
  if (channel == intensityChannel) return (m * (A.color.r + A.color.g + A.color.b)) / 3;
  return channelOf(A, channel) * m;
}
void ChannelTex::getTexFloatBounds(float& lo, float& hi) {
  Interval a[4];
  colA.range(a);
  // A mean grows with each channel, so averaging the low ends and the high ends bounds it: 0..0.3,
  // 0.3..0.6 and 0.6..0.9 give 0.3..0.6. The multiplier's range is applied afterwards for all
  // channels.
  Interval r = channel == intensityChannel ? Interval{(a[0].lo + a[1].lo + a[2].lo) / 3, (a[0].hi + a[1].hi + a[2].hi) / 3}
                                           : a[channel];
  r = r * multA.range(1);
  lo = r.lo;
  hi = r.hi;
}
// The alpha output has no bump; the others share the bump of the whole scaled colour, not one of
// their own channel.
Vector ChannelTex::getTexBump(TeskContext& rc) { return channel == 3 ? noBump : bumpA(rc); }
int ChannelTex::writeRT(RTTexInterface& self, const char* output, const char* varName, const char* target,
                        ShaderSource& source, OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  if (channel == intensityChannel) {
    // Intensity describes itself under the output name \"float\" only, while the single channels
    // do not check the name.
    if (!isOutput(output, "float")) return 0;
    int r = writeInput(self, colA.tex, blackStandIn, output, varName, target, source, data);
    r |= writeInput(self, multA.tex, whiteStandIn, output, varName, target, source, data);
    writeRTBitmap(source, rtSlotIntensity);
    return r;
  }
  int r = 1;
  if (colA.tex)
    r = self.getRTTexInterfaceSource(colA.tex, output, varName, target, source, data);
  else
    source.append(blackStandIn);
  writeRTSubtex(source);
  // The multiplier is written only while the colour's description stands.
  if (!multA.tex)
    source.append(whiteStandIn);
  else if (r)
    r = self.getRTTexInterfaceSource(multA.tex, output, varName, target, source, data) ? 1 : 0;
  writeRTSubtex(source);
  writeRTBitmap(source, rtSlotChannel[channel]);
  return r;
}

int writeColorOpSections(RTTexInterface& writer, const ColorOperands& in, const char* output, const char* varName,
                         const char* target, ShaderSource& source, OCLData* data, int mode) {
  int r = writeInput(writer, in.colA.tex, blackStandIn, output, varName, target, source, data);
  // The |= evaluates its right side even when r is already set, so all four sections are written;
  // a short-circuiting || would drop the later ones. One input that answers nonzero is enough for
  // a nonzero result.
  r |= writeInput(writer, in.multA.tex, whiteStandIn, output, varName, target, source, data);
  r |= writeInput(writer, in.colB.tex, blackStandIn, output, varName, target, source, data);
  r |= writeInput(writer, in.multB.tex, whiteStandIn, output, varName, target, source, data);
  writeRTBitmap(source, rtSlotOperation);
  source.printf("texacolorop_mode %i\n", mode);
  return r;
}

void TexAColorOp::declareParams(ParamBlock<TexAColorOp> p) {
  using T = TexAColorOp;
  p.Texture("color_a", "The first color").bind(&T::colorA);
  p.Texture("color_b", "The second color").bind(&T::colorB);
  p.TextureFloat("mult_a", "Multiplier for the first color").bind(&T::multA);
  p.TextureFloat("mult_b", "Multiplier for the second color").bind(&T::multB);
  p.TextureFloat("result_alpha",
                 "The alpha for the result; if not specified, the resulting alpha taken from the first color)")
      .bind(&T::resultAlpha);
  // The numbers in the description and in the hint have to stay in step with the Mode enumerators,
  // which chosen() switches on.
  p.Int("mode", modeResultA,
        "Which output should be considered as the output of the main texture (0 - result_a, 1 - result_b, 2 - "
        "product, 3 - sum, 4 - difference, 5 - power, 6 - division, 7 - Minimum, 8 - Maximum, 9 - absolute "
        "difference)")
      .hint("enum=(0:result_a;1:result_b;2:product;3:sum;4:difference;5:power;6:division;7:minimum;8:maximum;9:"
            "absolute difference)")
      .bind(&T::mode);
  p.OutputTexture("product", "(color_a*mult_a)*(color_b*mult_b)").bind(&T::product);
  p.OutputTexture("division", "(color_a*mult_a)/(color_b*mult_b)").bind(&T::division);
  p.OutputTexture("minimum", "Min(color_a*mult_a , color_b*mult_b)").bind(&T::minimum);
  p.OutputTexture("maximum", "Max(color_a*mult_a , color_b*mult_b)").bind(&T::maximum);
  p.OutputTexture("sum", "(color_a*mult_a)+(color_b*mult_b)").bind(&T::sum);
  p.OutputTexture("difference", "(color_a*mult_a)-(color_b*mult_b)").bind(&T::difference);
  p.OutputTexture("result_a", "color_a*mult_a").bind(&T::resultA);
  p.OutputTexture("result_b", "color_b*mult_b").bind(&T::resultB);
  p.OutputTextureFloat("red", "(color_a*mult_a).r").bind(&T::red);
  p.OutputTextureFloat("green", "(color_a*mult_a).g").bind(&T::green);
  p.OutputTextureFloat("blue", "(color_a*mult_a).b").bind(&T::blue);
  p.OutputTextureFloat("alpha", "(color_a*mult_a).a").bind(&T::alpha);
  p.OutputTextureFloat("intensity", "mult_a*(color_a.r+color_a.g+color_a.b)/3.0").bind(&T::intensity);
  p.OutputTexture("power", "(color_a*mult_a)^mult_b").bind(&T::power);
}

void TexAColorOp::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Gathers the inputs once for the outputs that use both colours. Before this copy an output sees
  // unconnected inputs: colours of 0 and multipliers of 1.
  ColorOperands all;
  all.colA.tex = colorA;
  all.colB.tex = colorB;
  all.multA.tex = multA;
  all.multB.tex = multB;
  all.resultAlpha.tex = resultAlpha;
  // Assigning through the ColorOperands base replaces the inputs only; the rest of each output,
  // such as the `absolute` flag, is kept.
  for (ColorOperands* out : std::initializer_list<ColorOperands*>{&product, &sum, &difference, &absoluteDifference,
                                                                  &division, &minimum, &maximum})
    *out = all;
  ColorOperands first, second, channels;
  first.colA = all.colA;
  first.multA = all.multA;
  first.resultAlpha = all.resultAlpha;
  // The second colour and its multiplier take the first places, so that result_b can use the same
  // class as result_a.
  second.colA = all.colB;
  second.multA = all.multB;
  second.resultAlpha = all.resultAlpha;
  static_cast<ColorOperands&>(resultA) = first;
  static_cast<ColorOperands&>(resultB) = second;
  static_cast<ColorOperands&>(power) = first;
  // Has to follow the copy of `first`, whose own multB is empty and would reset the exponent to 1.
  power.multB = all.multB;
  // The float outputs read the first colour and its multiplier alone, so result_alpha is left out
  // and does not change the `alpha` output.
  channels.colA = all.colA;
  channels.multA = all.multA;
  for (ColorOperands* out : std::initializer_list<ColorOperands*>{&red, &green, &blue, &alpha, &intensity})
    *out = channels;
}

// Runs at each colour, bump and bounds look-up and reads `mode` directly. It returns a pointer to
// a member, so nothing is allocated and the caller must not delete it.
TextureInterface* TexAColorOp::chosen() {
  switch (mode) {
    case modeResultB: return &resultB;
    case modeProduct: return &product;
    case modeSum: return &sum;
    case modeDifference: return &difference;
    case modePower: return &power;
    case modeDivision: return &division;
    case modeMinimum: return &minimum;
    case modeMaximum: return &maximum;
    case modeAbsoluteDifference: return &absoluteDifference;
    default: return &resultA;
  }
}

void TexAColorOp::getTexColorBounds(AColor& lo, AColor& hi) { chosen()->getTexColorBounds(lo, hi); }

int TexAColorOp::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                               OCLData* data) {
  // Tested before the output name, so the parameter list is given whichever output is asked for.
  if (isRTTarget(target, rtTargetParamList)) {
    source.append("color_a\n");
    source.append("mult_a\n");
    return 1;
  }
  if (!isOutput(output, rtOutputColor) || !isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  // Filled from the plug-in's own pointers, so this description does not depend on the copies made
  // at frameBegin. result_alpha is not set because the shared sections do not write it.
  ColorOperands all;
  all.colA.tex = colorA;
  all.colB.tex = colorB;
  all.multA.tex = multA;
  all.multB.tex = multB;
  return writeColorOpSections(*this, all, output, varName, target, source, data, mode);
}

}  // namespace TUtils::samplerinfo
