/*
 * Gathers light samples for a query: eval sums directions and counts samples, and lightFinished
 * turns the sum into a mean, so it must run once, after the last sample.
 */
#include "glsl/host/engine/GLSLBRDF.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/GLSLBRDFFallbacks.h"

namespace TUtils {

Color GLSLBRDF::getDiffuseColor(Color& lightMult) { return glslBRDFGetLightMult(lightMult); }

Color GLSLBRDF::getLightMult(Color& lightMult) { return glslBRDFGetLightMult(lightMult); }

Color GLSLBRDF::eval(const TeskContext&, const Vector& dir, Color& lightColor, Color& origLightColor, float p,
                     int flags) {
  Color result(0.0f);
  // With weighting on, p = 2 keeps 4 / 8, half the colour, and p = 0 keeps none.
  if (flags & 1) result = lightColor * (weightLightSamples ? p * p / (4 + p * p) : 1.0f);
  lightColor = Color(0.0f);
  origLightColor = Color(0.0f);
  ++sampleCount;
  direction += dir;
  return result;
}

void GLSLBRDF::lightFinished(int) {
  if (sampleCount > 0) direction *= 1.0f / float(sampleCount);
}

void GLSLBRDF::traceForward(TeskContext& rc, int doDiffuse) { glslBRDFTraceForward(rc, doDiffuse); }

}  // namespace TUtils
