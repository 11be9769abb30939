// The RGB <-> HSV conversions of the colour-space nodes: an HSV colour is
// carried in a Color as (hue in degrees, saturation, value). Plain
// functions, no state.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// Hue in [0, 360), saturation (max - min) / max, value max; a grey (or
// black) has hue and saturation 0. Ties go to red, then green.
Color rgbToHSV(const Color& c);
// Black for a hue above 360; the saturation is clamped to at most 1; the
// sector floor(h / 60) picks the formula, and 6 (a hue of 360) as well as
// every negative sector use the sector-5 one.
Color hsvToRGB(const Color& hsv);

}  // namespace TUtils
