// Steps shared by the glossy BSDFs (Phong, Blinn, Ward): the light-sample
// weight, the mirror direction, the child ray flags, and the two ways a
// glossy BSDF shades without the core's own traceForward (the exit colour at
// the depth limit, the glossy interpolation map).
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class TeskContext;

// What a glossy layer lets through to the layers below once it has traced
// its own reflection (subdivs > 0): the light multiplier and the light
// colours are multiplied by the transmission colour.
inline void passGlossyTransmission(int subdivs, const Color& transmission, Color& a) {
  if (subdivs > 0) a = a * transmission;
}
inline void passGlossyTransmission(int subdivs, const Color& transmission, Color& a, Color& b) {
  if (subdivs > 0) {
    a = a * transmission;
    b = b * transmission;
  }
}
// getLightMult of a glossy layer: the filter unless reflection is off.
inline Color glossyLightMult(int noReflection, int subdivs, const Color& filter, const Color& transmission,
                             Color& lightMult) {
  const Color result = noReflection ? Color(0.0f) : lightMult * filter;
  passGlossyTransmission(subdivs, transmission, lightMult);
  return result;
}

// 0.5 h weighted by the power heuristic against a light sample of
// probability probLight: 0.5 h p / (h^2 + p), p = probLight^2; 0.5 h for an
// unlimited probLight.
float glossyLightWeight(float h, float probLight);

// D mirrored about N; about Ng instead when that reflection would leave
// through the other side of the geometric surface than the viewer's.
Vector glossyMirrorDirection(const Vector& D, const Vector& N, const Vector& Ng);

// The ray flags of a glossy child: a glossy reflection that sees the
// environment; with a GI-flags mode also a GI ray when the mode is 2 or the
// parent is on a GI path already, and a ray without specular light when the
// renderer traces no reflections for GI rays.
unsigned glossyChildFlags(const TeskContext& rc, int giFlagsMode);

// Writes result, filter and raw colour to the BSDF's render channels.
void writeGlossyChannels(TeskContext& rc, BRDFSampler& brdf, const Color& result, const Color& filter,
                         const Color& raw);

// The depth-limit shading: exit colour times filter, the BSDF's transparency
// and alpha, and the channels.
void shadeGlossyExit(TeskContext& rc, BRDFSampler& brdf, const Color& exitColor, const Color& filter);

// Shades through the map: the map answers the lobe's traced colour (asking a
// GlossyIrrIntegrator on `brdf` for fresh estimates), which goes through
// filterTracedColor and is multiplied by the filter.
void shadeGlossyFromMap(TeskContext& rc, BRDFSampler& brdf, GlossyInterpolationMap& map, int pass, float exponent,
                        const Color& filter);

}  // namespace TUtils
