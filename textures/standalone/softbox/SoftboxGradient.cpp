/*
 * Turns a list of positions and a list of colours into splines, then looks colours up in them.
 * build starts afresh on each call and leaves the lists as read in positions and colors, while the
 * splines hold just the finite keys; at needs a finished build.
 */
#include "textures/standalone/softbox/SoftboxGradient.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

SoftboxGradient::Problems SoftboxGradient::build(TeskPluginParameter* positionList, TeskPluginParameter* colorList,
                                                 double time) {
  Problems problems;
  positions.release();
  colors.release();
  SharedArray<float>::readParam(positions, positionList, time);
  SharedArray<Color>::readParam(colors, colorList, time);
  const int n = std::min(positions.size(), colors.size());
  problems.unequalLengths = positions.size() != colors.size();
  int keys = 0;
  for (int i = 0; i < n; i++) {
    const Color& c = colors[i];
    // Counted first, because the splines are sized before they are filled. The test in the second
    // loop must stay the same as this one, or k would not end at keys.
    keys += std::isfinite(positions[i]) && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
  }
  problems.notFinite = keys < n;
  position.setCount(keys);
  colours.setCount(keys);
  for (int i = 0, k = 0; i < n; i++) {
    const Color& c = colors[i];
    if (!(std::isfinite(positions[i]) && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))) continue;
    position.keys[k].D = positions[i];
    colours.curves[0].keys[k].D = c.r, colours.curves[1].keys[k].D = c.g, colours.curves[2].keys[k].D = c.b;
    k++;
  }
  position.computeCoefficients();
  colours.computeCoefficients();
  return problems;
}

Color SoftboxGradient::at(float x) const {
  if (position.count == 0) return Color(1, 1, 1);
  float c[CurveSet::curveCount];
  colours.colorAt(position, x, c);
  return Color(c[0], c[1], c[2]);
}

}  // namespace TUtils
