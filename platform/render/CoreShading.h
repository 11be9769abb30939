// The stand-in core's own shading of a BRDF: its traceForward (diffuse
// lighting, light samples, traced children, self-illumination) and its
// diffuse lighting. The environment is the only light. Where a BRDF's
// children and the light samples can both reach the environment, the two
// are combined by the weights the BRDF's eval gives its light samples
// (multiple importance sampling), so nothing is counted twice.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class BRDFSampler;
class RenderContext;

// Fills the context's mtlresult for `brdf` at its hit.
void coreTraceForward(RenderContext& rc, BRDFSampler& brdf, int doDiffuse);

// The diffuse lighting of the hit for the BRDF being shaded, with the BRDF's
// diffuse colour factored out: what a white Lambert surface would receive
// through the BRDF's eval and its diffuse children.
Color coreEvalDiffuse(RenderContext& rc);

}  // namespace TUtils
