/*
 * Turns light that reaches a point in the medium into light scattered along the ray. eval handles
 * direct light, scaling it by the angular value of henyeyGreenstein and the stored colour;
 * traceForward fills the context's result with indirect light alone. The light passed in by
 * reference is zeroed once it has been used.
 */
#include "shading/sss/PhaseFunctionBRDF.h"

#include "platform/core/TeskContext.h"
#include "shading/sss/DiffuseBRDF_roughness.h"
#include "shading/sss/SSSLightMap.h"

#include <cmath>

namespace TUtils {

namespace {

// Below it the function's denominator is taken as no light.
constexpr float smallestDenominator = 1e-6f;
// The phase function's own density against which light samples are weighed.
constexpr double ownDensitySquared = 0.25;

}  // namespace

float henyeyGreenstein(float g, float cosAngle) {
  // With g = 0.5 and cosAngle = 1, q is 0.25 and the value 0.75 / 0.125 = 6.
  const float q = (g - 2 * cosAngle) * g + 1;
  if (q < smallestDenominator) return 0;
  return (1 - g * g) / (q * std::sqrt(q));
}

Color PhaseFunctionBRDF::getDiffuseColor(Color& lightMult) {
  const Color c = color * lightMult;
  lightMult = Color(0.0f);
  return c;
}

Color PhaseFunctionBRDF::eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                              float probLight, int flags) {
  // This exit leaves both light colours as they were; only a lit direction consumes them.
  if (dotf(sssShadingNormal(rc), direction) < 0) return Color(0.0f);
  Color result(0.0f);
  if (flags & evalFlagDiffuse) {
    const float g = light_map ? light_map->params.phase_function : 0.0f;
    double p = henyeyGreenstein(g, dotf(direction, rc.rayDir));
    if (sssWeighsLightSamples(rc)) {
      // A probLight of 0.5 gives 0.25 / (0.25 + 0.25), which halves the value.
      const double p2 = double(probLight) * probLight;
      p *= p2 / (ownDensitySquared + p2);
    }
    result = color * lightColor * float(p);
  }
  lightColor = origLightColor = Color(0.0f);
  return result;
}

void PhaseFunctionBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = doDiffuse ? sssIndirectIllumination(rc, Color(1.0f)) : Color(0.0f);
  r.transparency = Color(0.0f);
  r.alpha = Color(1.0f);
  r.alphaTransparency = Color(0.0f);
}

}  // namespace TUtils
