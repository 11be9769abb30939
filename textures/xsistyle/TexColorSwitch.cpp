/*
 * Routes one of several colour inputs to the output by comparing integers. Colour and bounds both
 * ask chosen() for the input, so they describe the same texture, and the inputs not chosen are
 * never evaluated.
 */
#include "textures/xsistyle/TexColorSwitch.h"

namespace TUtils {

void TexColorSwitch::declareParams(ParamBlock<TexColorSwitch> p) {
  using T = TexColorSwitch;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("default_color",
            "Default color to be used when the Switch value does not match the Value of any of the Cases")
      .bind(&T::defaultColor);
  // The description's apostrophe is the code-page 1252 right quotation mark.
  p.Int("switch_value", 0, "Accepts a varying set of integer values that control which Case\x92s Input gets evaluated")
      .bind(&T::switchValue);
  // The member pointers let one loop bind everything. Position k has to mean the same case in all
  // four tables here, and in the two tables of chosen().
  TextureInterface* T::*colors[caseCount] = {&T::color0, &T::color1, &T::color2, &T::color3,
                                             &T::color4, &T::color5, &T::color6, &T::color7};
  int T::*values[caseCount] = {&T::value0, &T::value1, &T::value2, &T::value3,
                               &T::value4, &T::value5, &T::value6, &T::value7};
  static const char* const colorNames[caseCount] = {"color0", "color1", "color2", "color3",
                                                    "color4", "color5", "color6", "color7"};
  static const char* const valueNames[caseCount] = {"value0", "value1", "value2", "value3",
                                                    "value4", "value5", "value6", "value7"};
  for (int k = 0; k < caseCount; k++) {
    p.Texture(colorNames[k]).bind(colors[k]);
    // Each case defaults to its own number, so with untouched values a switch value of 3 picks
    // color3.
    p.Int(valueNames[k], k).bind(values[k]);
  }
}

TextureInterface* TexColorSwitch::chosen() const {
  const int values[caseCount] = {value0, value1, value2, value3, value4, value5, value6, value7};
  TextureInterface* const colors[caseCount] = {color0, color1, color2, color3, color4, color5, color6, color7};
  // The lowest case wins among duplicates: with value2 and value5 both 7, a switch value of 7
  // gives color2. A match on an unconnected case returns null and does not fall back to the
  // default colour.
  for (int k = 0; k < caseCount; k++)
    if (values[k] == switchValue) return colors[k];
  return defaultColor;
}

AColor TexColorSwitch::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  TextureInterface* t = chosen();
  return t ? t->getTexColor(rc) : AColor(0, 0, 0, 0);
}

void TexColorSwitch::evalColorBounds(AColor& lo, AColor& hi) {
  if (TextureInterface* t = chosen()) {
    t->getTexColorBounds(lo, hi);
    return;
  }
  // Wider than the transparent black that evalColor returns here, but it contains it.
  lo = AColor(0, 0, 0, 0), hi = AColor(1, 1, 1, 1);
}

}  // namespace TUtils
