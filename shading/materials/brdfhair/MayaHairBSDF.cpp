/*
 * Evaluates a flat diffuse term and a power-law highlight for each light sample, then hands the
 * light colours to passLight for the strand's transparency. Light from behind the shading normal
 * returns early and leaves them unchanged.
 */
#include "shading/materials/brdfhair/MayaHairBSDF.h"

#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

Color MayaHairBSDF::getLightMult(Color& lightMult) {
  const Color c = (diffuse + specular) * lightMult;
  lightMult = lightMult * pass;
  return c;
}

Color MayaHairBSDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float,
                         int flags) {
  if (dotd(rc.rayresult.normal, L) < 0) return Color(0.0f);
  Color sum = (flags & evalFlagDiffuse) ? diffuse : Color(0.0f);
  if ((flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular)) {
    // The strand direction may be unnormalised: the sines stay real.
    const float a = std::clamp(float(dotd(strandDir, L)), -1.0f, 1.0f);
    const float b = std::clamp(float(dotd(strandDir, rc.rayDir)), -1.0f, 1.0f);
    // This is the cosine of the difference between the two angles to the strand, so it peaks at 1
    // when L and the ray direction make the same angle with it, whatever their azimuth.
    const float s = a * b + std::sqrt(1 - a * a) * std::sqrt(1 - b * b);
    // A cone facing away gives nothing, whatever the exponent.
    if (s > 0) sum += specular * std::pow(s, specularPower);
  }
  const Color result = sum * lightColor;
  passLight(lightColor, origLightColor);
  return result;
}

}  // namespace TUtils
