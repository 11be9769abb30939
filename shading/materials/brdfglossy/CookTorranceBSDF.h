// The Cook-Torrance glossy BSDF of tesk_BRDFBlinn: a Blinn BSDF (every
// field, the traced reflections, the exit colour, the maps) whose lobe is a
// Cook-Torrance lobe: a Beckmann distribution of half vectors in the lobe
// frame with x = (1 - glossiness)^2, the geometric attenuation
// min(0.5, hz nv / vh, hz nl / vh), and Beckmann importance sampling with the
// sample weight lobe / probability, the probability being the density of the
// directions drawn (GlossyBSDF::beckmannProbability: the half vectors'
// cos^3 and the reflection's foreshortening |V.h|, where the Ward model's
// max(N.wo, N.L) stood for both). Below x = 1e-6 the lobe is a mirror
// without a highlight (the conversion answers -1, as Blinn's does).
//
// Threads: as every pooled BSDF, used by the render thread that took it.
#pragma once
#include "shading/brdflib/GlossyBSDF.h"

namespace TUtils {

class CookTorranceBSDF : public BlinnBSDF {
public:
  // The highlight for a light sample, weighed against the BSDF's own
  // sampling: colour x light x lobe x pL^2 / (p^2 + pL^2) x 0.5.
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  Vector sampleDirection(float u, float v, const Vector& D, float& prob, float& weight) override;
  // The lobe at the highlight value, softened towards the light's horizon.
  float evalLobe(const Vector& L, const Vector& D) override;
  // The density of Beckmann sampling at the reflection value (1e18 for a mirror).
  float lobeProbability(const Vector& dir, const Vector& D) override;
  // x = (1 - g)^2; -1 (a mirror) below 1e-6.
  float glossinessToExponent(float g) override;

  // The lobe value f(L, V; x) without softening (0 for x below 1e-6).
  float lobeValue(const Vector& L, const Vector& V, float x) const;
  // The probability value p(L, V; x) of sampling L (the density of the draws).
  float probability(const Vector& L, const Vector& V, float x) const;
};

}  // namespace TUtils
