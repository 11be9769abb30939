// Light scattered in homogeneous fog: the white BRDF a fog point is lit
// through, and the sampler of free paths along a segment for the core's
// adaptive sampler. A sample puts a synthetic hit (hitFlagOther) on the
// calling context at the free-path point and has the core light it; the
// caller saves the context's hit before sampling and restores it after.
//
// Ownership and threads: stack objects of one shading call.
#pragma once
#include "framework/TeskShadeData.h"
#include "platform/core/TeskShading.h"

namespace TeskEnvFog {

using namespace TUtils;

// Scatters the light of every direction into the fog colour (a phase
// function of 1/(4 pi), with the light's cosine-free density 0.25).
class MyWhiteBRDF final : public BRDFSampler, public BSDFSampler {
public:
  MyWhiteBRDF(const Color& color, float extinction) : color(color), extinction(extinction) {}
  Color getDiffuseColor(Color& lightMult) override { return Color(0.0f); }
  Color getLightMult(Color& lightMult) override { return lightMult; }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  BRDFSampler* getBRDF(BSDFSide) override { return this; }

private:
  Color color;
  float extinction;
};

// The light the white BRDF of colour `color` and extinction `extinction`
// scatters towards the context's ray at p: the context's hit becomes the
// synthetic one there (hitFlagOther, normals against the ray).
// shadeData: what the synthetic hit names (the fog's lights there), or null.
Color scatteredLight(TeskContext& context, const Vector& p, const Color& color, float extinction,
                     TeskShadeData* shadeData);

// Free paths along the segment a + d t (|d| = length) in fog of extinction
// sigma: each sample is the light of the white BRDF at the path's end, or
// black when the path leaves the segment.
class ScatterSampler final : public AdaptiveColorSampler {
public:
  ScatterSampler(const Vector& a, const Vector& d, float length, float sigma, const Color& color,
                 TeskShadeData* shadeData)
      : a(a), d(d), length(length), sigma(sigma), color(color), shadeData(shadeData) {}
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float) override {}

  int samples = 0;      // taken
  float scattered = 0;  // of them, ending inside the segment

private:
  Vector a, d;
  float length, sigma;
  Color color;
  TeskShadeData* shadeData;
};

}  // namespace TeskEnvFog
