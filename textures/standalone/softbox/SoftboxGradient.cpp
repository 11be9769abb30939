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
    keys += std::isfinite(positions[i]) && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
  }
  problems.notFinite = keys < n;
  for (CSpline* s : {&red, &green, &blue, &position}) s->setCount(keys);
  for (int i = 0, k = 0; i < n; i++) {
    const Color& c = colors[i];
    if (!(std::isfinite(positions[i]) && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))) continue;
    position.keys[k].D = positions[i];
    red.keys[k].D = c.r, green.keys[k].D = c.g, blue.keys[k].D = c.b;
    k++;
  }
  for (CSpline* s : {&red, &green, &blue, &position}) s->computeCoefficients();
  return problems;
}

Color SoftboxGradient::at(float x) const {
  if (position.count == 0) return Color(1, 1, 1);
  const float s = position.findParameter(x);
  return Color(std::clamp(red.eval(s), 0.0f, 1.0f), std::clamp(green.eval(s), 0.0f, 1.0f),
               std::clamp(blue.eval(s), 0.0f, 1.0f));
}

}  // namespace TUtils
