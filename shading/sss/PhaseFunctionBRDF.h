// The phase function of the fast SSS2 single scattering as a BRDF the core
// lights: a point inside the medium scatters the light of a direction by
// the Henyey-Greenstein function of the angle to the ray, with asymmetry g
// (the map's phase_function), times the half scattering coefficient
// sigma_s / 2 per channel. Lit on the side its context's normal faces (the
// distance sampler lights both sides, one after the other); light samples
// weighed by p^2 / (0.25 + p^2) when the light manager asks for it. It
// keeps no light, traces only the indirect light, lets half through.
//
// A stack object of the call that samples the medium; one thread.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class SSSLightMap;

// The Henyey-Greenstein value (1 - g^2) / q^1.5, q = 1 + g^2 - 2 g cos; 0
// where q is below 1e-6 (g = +-1 along the direction). Integrates to 4 pi
// over the sphere: 1 everywhere for g = 0.
float henyeyGreenstein(float g, float cosAngle);

class PhaseFunctionBRDF : public BRDFSampler, public BSDFSampler {
public:
  PhaseFunctionBRDF(const Color& halfSigmaS, const SSSLightMap* lightMap) : color(halfSigmaS), light_map(lightMap) {}

  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override { return getDiffuseColor(lightMult); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  // The context's indirect illumination when doDiffuse; opaque.
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext&) override { return Color(0.5f); }

  // Both sides.
  BRDFSampler* getBRDF(BSDFSide) override { return this; }

  Color color;  // sigma_s / 2
  const SSSLightMap* light_map;  // for g
};

}  // namespace TUtils
