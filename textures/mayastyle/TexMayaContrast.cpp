/*
 * Applies a contrast curve to each colour channel, where value, power and bias may all be
 * textured. evalColor runs when the base class finds no cached colour, while the bounds call
 * contrastCurve at chosen ends of the three input ranges; both use the same defaults for null
 * inputs.
 */
#include "textures/mayastyle/TexMayaContrast.h"

#include <cmath>

namespace TUtils {

namespace {

// Functions, not constants: declareParams runs from another file's static
// initialisers, before this file's constants would be built.
AColor valueDefault() { return AColor(0, 0, 0, 1); }
AColor contrastDefault() { return AColor(2, 2, 2, 1); }
AColor biasDefault() { return AColor(0.5f, 0.5f, 0.5f, 1); }

AColor colorOr(TextureInterface* t, TeskContext& rc, const AColor& def) { return t ? t->getTexColor(rc) : def; }

void boundsOr(TextureInterface* t, const AColor& def, AColor& lo, AColor& hi) {
  if (t)
    t->getTexColorBounds(lo, hi);
  else
    lo = hi = def;
}

// Gives the loops a writable channel by index, so c must outlive the pointer; an index other than
// 0 or 1 means blue.
float* channel(AColor& c, int i) { return i == 0 ? &c.color.r : i == 1 ? &c.color.g : &c.color.b; }

}  // namespace

float contrastCurve(float v, float b, float c) {
  // Written as a negation so that a NaN bias also returns v.
  if (!(b > 0.0f && b < 1.0f)) return v;
  if (v > b) {
    // t falls from 1 at the bias to 0 at v = 1, and at t = 1 both halves meet at 0.5. With v =
    // 0.75, b = 0.5 and c = 2, t is 0.5, e is 0.25 and the result 0.875; v = 0.25 gives 0.125 in
    // the lower half.
    const float t = 1.0f - (v - b) / (1.0f - b);
    const float e = powf(powf(t, 0.5f / b), c);
    return 0.5f + 0.5f * (1.0f - e);
  }
  const float t = 1.0f - (b - v) / b;
  const float e = powf(powf(t, 0.5f / (1.0f - b)), c);
  return 0.5f - 0.5f * (1.0f - e);
}

void TexMayaContrast::declareParams(ParamBlock<TexMayaContrast> p) {
  p.Texture("value", valueDefault()).bind(&TexMayaContrast::value);
  p.Texture("contrast", contrastDefault()).bind(&TexMayaContrast::contrast);
  p.Texture("bias", biasDefault()).bind(&TexMayaContrast::bias);
}

AColor TexMayaContrast::evalColor(TeskContext& rc) {
  AColor v = colorOr(value, rc, valueDefault());
  AColor c = colorOr(contrast, rc, contrastDefault());
  AColor b = colorOr(bias, rc, biasDefault());
  AColor r(0, 0, 0, v.alpha);
  for (int i = 0; i < 3; i++) *channel(r, i) = contrastCurve(*channel(v, i), *channel(b, i), *channel(c, i));
  return r;
}

void TexMayaContrast::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor vLo, vHi, cLo, cHi, bLo, bHi;
  boundsOr(value, valueDefault(), vLo, vHi);
  boundsOr(contrast, contrastDefault(), cLo, cHi);
  boundsOr(bias, biasDefault(), bLo, bHi);
  // The loop overwrites the three zeros; the alpha range is the value's, as in evalColor.
  lo = AColor(0, 0, 0, vLo.alpha);
  hi = AColor(0, 0, 0, vHi.alpha);
  for (int i = 0; i < 3; i++) {
    // A greater bias and, above the bias, a smaller power lower the curve.
    const float vl = *channel(vLo, i), vh = *channel(vHi, i);
    const float bl = *channel(bLo, i), bh = *channel(bHi, i);
    *channel(lo, i) = contrastCurve(vl, bh, vl > bh ? *channel(cLo, i) : *channel(cHi, i));
    *channel(hi, i) = contrastCurve(vh, bl, vh > bl ? *channel(cHi, i) : *channel(cLo, i));
  }
}

}  // namespace TUtils
