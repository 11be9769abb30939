// The stand-in core's own shading of a BRDF: its traceForward (diffuse
// lighting, light samples, traced children, self-illumination) and its
// diffuse lighting. The lights are the environment and the scene's light
// plug-ins. Where a BRDF's children and the light samples can both reach the
// environment, the two are combined by the weights the BRDF's eval gives its
// light samples (multiple importance sampling), so nothing is counted twice.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class BRDFSampler;
class RenderContext;

// Fills the context's mtlresult for `brdf` at its hit (without the light
// evalLight took already, coreEvalLight).
void coreTraceForward(RenderContext& rc, BRDFSampler& brdf, int doDiffuse);

// The same through the sub-BSDFs `brdf` lists: its own diffuse layer and
// self-illumination, then each sub-BSDF behind the weights the earlier
// ones' getLightMult left: its light samples through its eval (specular
// part) and its children (getNewContext, setupContext, getSubdivs).
void coreLayeredForward(RenderContext& rc, BRDFSampler& brdf);

// The diffuse lighting of the hit for the BRDF being shaded (the context's
// shadingBRDF), with the BRDF's diffuse colour factored out: what a white
// diffuse layer receives through the BRDF's eval (light by light, each
// closed with lightFinished) and its diffuse rays. A BRDF that offers no
// diffuse child gets the core's own: the frame's diffuseSubdivs
// cosine-distributed rays about its diffuse normal, each weighed by its
// diffuse eval over the cosine density. This is the BRDF's evalDiffuse when
// it shades itself: the specular part of its light samples then goes to the
// context's specularLight, which the core adds to the hit's result.
Color coreEvalDiffuse(RenderContext& rc);

// The scene's lights at the hit through `brdf` (the environment's light is
// not among them: it is the GI of coreEvalMatte), each closed on the BRDF:
// the context's evalLight of the scene's lights only.
Color coreEvalSceneLights(RenderContext& rc, BRDFSampler& brdf);

// The environment's light a white diffuse surface at the hit reflects,
// without and with the shadows of the objects around it: the frame's
// diffuseSubdivs cosine-distributed directions about the view-side normal,
// each seeing the GI colour, times its transmittance for the shadowed sum.
void coreEvalMatte(RenderContext& rc, Color& unshadowed, Color& shadowed);

// The context's evalLight of `brdf`: its diffuse lighting as coreEvalDiffuse
// takes it (times its diffuse colour, when that is not black) plus the
// specular part of its light samples. The stand-in lights a hit's diffuse
// part in one go, its diffuse rays included; once a material took it, the
// hit's coreEvalDiffuse answers black and coreTraceForward adds only the
// BRDF's traced children and self-illumination.
Color coreEvalLight(RenderContext& rc, BRDFSampler& brdf);

// The weight of the environment's light that a ray of sample probability p
// sees when it leaves the scene: p^2 / (p^2 + pL^2) against the light
// samples' probability pL, 1 for p = 1e18 (a direction no light sample
// competes for) and for a frame whose environment gives no light.
float environmentLightWeight(const RenderContext& rc, float p);

}  // namespace TUtils
