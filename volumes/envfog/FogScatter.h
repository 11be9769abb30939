// Light scattered in fog: the white BRDF a fog point is lit through, the
// context that carries the fog points, and the sampler of free paths along a
// segment for the core's adaptive sampler. A sample puts a synthetic hit
// (hitFlagOther) on the fog points' context at the free-path point and has
// the core light it (its lights and, with scatter_gi, its indirect light).
//
// Ownership and threads: stack objects of one shading call.
#pragma once
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

#include <algorithm>

namespace TeskEnvFog {

using namespace TUtils;

// The largest channel of c.
inline float maxOf(const Color& c) { return std::max(c.r, std::max(c.g, c.b)); }

// Scatters the light of every direction into the fog colour (a phase
// function of 1/(4 pi), with the light's cosine-free density 0.25).
class MyWhiteBRDF final : public BRDFSampler, public BSDFSampler {
public:
  MyWhiteBRDF(const Color& color, float extinction) : color(color), extinction(extinction) {}
  // No diffuse colour: the core's light evaluation would add diffuse rays of
  // its own to the indirect light scatteredLight already takes.
  Color getDiffuseColor(Color&) override { return Color(0.0f); }
  // The fog colour times what reaches it; nothing passes on to layers below.
  Color getLightMult(Color& lightMult) override {
    const Color c = color * lightMult;
    lightMult = Color(0.0f);
    return c;
  }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  int useIrradianceMap() override { return 1; }
  // The indirect light at the point (doDiffuse), on an opaque, white alpha.
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext&) override { return 0; }
  // Half the light passes a fog point.
  Color getTransparency(const TeskContext&) override { return Color(0.5f); }
  TeskContext* getNewContext(TeskContext&, int&, int) override { return nullptr; }
  float setupContext(const TeskContext&, TeskContext&, float, int) override { return 0; }
  Color getSelfIllumination(const TeskContext&) override { return Color(0.0f); }
  BRDFSampler* getBRDF(BSDFSide) override { return this; }

private:
  Color color;
  float extinction;
};

// The light the white BRDF of colour `color` and extinction `extinction`
// scatters towards the context's ray at p, with the indirect light there
// times `color`: the context's hit becomes the synthetic one there
// (hitFlagOther, normals against the ray).
// shadeData: what the synthetic hit names (the fog's lights there), or null.
Color scatteredLight(TeskContext& context, const Vector& p, const Color& color, float extinction,
                     TeskShadeData* shadeData);

// The context a fog shading call moves from point to point of its ray: a
// child on the calling context's ray (newSameContext), marked as a fog
// scatter point that sees the environment and, unless the fog scatters GI,
// takes no indirect light; its points are lit by the lights of shadeData.
// Where the core makes no such child, the calling context itself, its hit
// put back when the call ends.
class FogPoints {
public:
  FogPoints(TeskContext& calling, TeskShadeData* shadeData, bool scatterGI);
  ~FogPoints();
  FogPoints(const FogPoints&) = delete;
  FogPoints& operator=(const FogPoints&) = delete;
  TeskContext& context() { return *at; }

private:
  TeskContext& calling;
  TeskContext* child;
  TeskContext* at;
  // The calling context's hit, when `at` is the calling context.
  TeskHitResult hit;
  int hitFlags = 0, sampleIndex = 0;
  TracePoint current, reference;
  SamplingState sampling;
};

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
