/*
 * Reads an input and two threshold colours at the shading point and returns one of two further
 * textures according to a per-channel range test. evalColor and evalColorBounds share inRange for
 * that test, and both first check that the five inputs are connected, since the pointers are then
 * used without another check.
 */
#include "textures/xsistyle/TexXSIRGBAKeyer.h"

#include "textures/framework/ColorBounds.h"

namespace TUtils {

void TexXSIRGBAKeyer::declareParams(ParamBlock<TexXSIRGBAKeyer> p) {
  using T = TexXSIRGBAKeyer;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("xsi_color", "Input texture").bind(&T::xsiColor);
  p.Texture("min_thresh", "Minimum threshold").bind(&T::minThresh);
  p.Texture("max_thresh", "Maximum threshold").bind(&T::maxThresh);
  p.Texture("inrange", "Color if in range").bind(&T::inrange);
  p.Texture("outrange", "Color if outside range").bind(&T::outrange);
  p.Int("alpha", 0, "Include alpha").bind(&T::alpha);
}

// One channel outside its limits is enough to fail. A tested channel whose minimum exceeds its
// maximum fails for every value, and so does NaN, because both comparisons must hold.
bool TexXSIRGBAKeyer::inRange(const AColor& c, const AColor& min, const AColor& max, bool withAlpha) {
  auto within = [](float x, float a, float b) { return a <= x && x <= b; };
  return within(c.color.r, min.color.r, max.color.r) && within(c.color.g, min.color.g, max.color.g) &&
         within(c.color.b, min.color.b, max.color.b) && (!withAlpha || within(c.alpha, min.alpha, max.alpha));
}

AColor TexXSIRGBAKeyer::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  if (!connected()) return AColor(0, 0, 0, 0);
  const AColor c = xsiColor->getTexColor(rc);
  const AColor min = minThresh->getTexColor(rc), max = maxThresh->getTexColor(rc);
  // Both result textures are evaluated before the test, so the one not chosen costs a look-up too.
  const AColor in = inrange->getTexColor(rc), out = outrange->getTexColor(rc);
  return inRange(c, min, max, alpha != 0) ? in : out;
}

void TexXSIRGBAKeyer::evalColorBounds(AColor& lo, AColor& hi) {
  if (!connected()) {
    lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1);
    return;
  }
  AColor cl, ch, minl, minh, maxl, maxh, inl, inh, outl, outh;
  xsiColor->getTexColorBounds(cl, ch);
  minThresh->getTexColorBounds(minl, minh);
  maxThresh->getTexColorBounds(maxl, maxh);
  inrange->getTexColorBounds(inl, inh);
  outrange->getTexColorBounds(outl, outh);
  const AColor low = inRange(cl, minl, maxl, alpha != 0) ? inl : outl;
  const AColor high = inRange(ch, minh, maxh, alpha != 0) ? inh : outh;
  lo = hi = low;
  widenColorBounds(lo, hi, high, high);
}

}  // namespace TUtils
