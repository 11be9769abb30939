// The two operations of the GLSL shader BRDF (GLSLBRDF, owned by the GLSL
// host code) that this library provides: the BRDF lets no light reach a
// diffuse layer of its own, and shades only the core's diffuse lighting
// when the shader gives no result of its own. GLSLBRDF's getDiffuseColor,
// getLightMult and traceForward call these.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

// Answers the argument colour and sets the argument to black.
Color glslBRDFGetLightMult(Color& lightMult);

// Colour = the context's diffuse lighting when doDiffuse is non-zero, else
// black; transparency and alpha-transparency black, alpha white.
void glslBRDFTraceForward(TeskContext& rc, int doDiffuse);

}  // namespace TUtils
