#include "textures/mayastyle/HSVConversion.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

Color rgbToHSV(const Color& c) {
  const float max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
  const float d = max - min;
  if (!(d > 0)) return Color(0, 0, max);
  float h;
  if (c.r == max)
    h = (c.g - c.b) / d;
  else if (c.g == max)
    h = (c.b - c.r) / d + 2;
  else
    h = (c.r - c.g) / d + 4;
  h *= 60;
  if (h < 0) h += 360;
  return Color(h, d / max, max);
}

Color hsvToRGB(const Color& hsv) {
  const float h = hsv.r, v = hsv.b;
  if (h > 360) return Color(0, 0, 0);
  const float s = std::min(hsv.g, 1.0f);
  if (s == 0) return Color(v, v, v);
  const float x = h / 60;
  // Sectors below 0 (and a NaN hue) take the sector-5 formula; hues far
  // below 0 are not converted to an int, which could not hold their sector.
  const float sector = std::floor(x);
  const int i = sector >= -1e9f ? int(sector) : -1;
  const float f = x - sector;
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return Color(v, t, p);
    case 1: return Color(q, v, p);
    case 2: return Color(p, v, t);
    case 3: return Color(p, q, v);
    case 4: return Color(t, p, v);
    default: return Color(v, p, q);
  }
}

}  // namespace TUtils
