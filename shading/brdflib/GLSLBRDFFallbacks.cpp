/*
 * Gives a shader BRDF its fallback answers: fetching the light multiplier also blacks it out, and
 * forward shading overwrites the result as fully opaque.
 */
#include "shading/brdflib/GLSLBRDFFallbacks.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

Color glslBRDFGetLightMult(Color& lightMult) {
  const Color result = lightMult;
  lightMult = Color(0.0f);
  return result;
}

void glslBRDFTraceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = doDiffuse ? rc.evalDiffuse() : Color(0.0f);
  r.transparency = Color(0.0f);
  r.alpha = Color(1.0f);
  r.alphaTransparency = Color(0.0f);
}

}  // namespace TUtils
