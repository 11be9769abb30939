/*
 * Turns a colour into a vector by an optional decode followed by an optional scale, with the value
 * and its bounds sharing the same two helpers so that they stay in step.
 */
#include "textures/xsistyle/texXSIColor2Vector.h"

namespace TUtils {

namespace {
// Maps 0 to -1, 0.5 to 0 and 1 to 1; alpha is not decoded.
AColor decoded(const AColor& c) { return AColor(2 * c.color.r - 1, 2 * c.color.g - 1, 2 * c.color.b - 1, c.alpha); }
AColor scaled(const AColor& c, float s) { return AColor(c.color.r * s, c.color.g * s, c.color.b * s, c.alpha * s); }
}  // namespace

void texXSIColor2Vector::declareParams(ParamBlock<texXSIColor2Vector> p) {
  using T = texXSIColor2Vector;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("clr_txt", "Scalar2Vector will be calculated on the base of a color texture").bind(&T::clrTxt);
  p.TextureFloat("output_scale", "The intensity to output").count(1).bind(&T::outputScale);
  p.Int("method", methodDirect, "method: direct copy(0), normal map(1)").bind(&T::method);
}

AColor texXSIColor2Vector::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  AColor c = clrTxt ? clrTxt->getTexColor(rc) : AColor(0, 0, 0, 1);
  if (method == methodNormalMap) c = decoded(c);
  // Scaling has to follow decoding: 0.75 at scale 2 gives 0.5 * 2 = 1, while the reverse order
  // would give 2.
  if (outputScale) c = scaled(c, outputScale->getTexFloat(rc));
  return c;
}

void texXSIColor2Vector::evalColorBounds(AColor& lo, AColor& hi) {
  // These limits stand when no colour is connected, matching evalColor's default.
  lo = hi = AColor(0, 0, 0, 1);
  if (clrTxt) clrTxt->getTexColorBounds(lo, hi);
  if (method == methodNormalMap) lo = decoded(lo), hi = decoded(hi);
  if (outputScale) {
    float l, h;
    outputScale->getTexFloatBounds(l, h);
    lo = scaled(lo, l), hi = scaled(hi, h);
  }
}

}  // namespace TUtils
