// The PhotoLight of every light that emits from a point or a small disc
// around it (omni, spot, direct, IES): soft shadows from a shadow radius
// sampled with shadowSubdivs^2 samples, highlights shaped like the light
// (areaSpeculars), irradiance-map storage, and the shared illuminate that
// hands the core's light evaluation a SoftPointShadowSampler. Lights derived
// from it give the geometry of their emission through the five virtual
// operations below.
//
// Samplers for the core's sample-by-sample path come from one pool per
// render thread (PhotoPointLightSampler.h): made at renderBegin, rewound at
// frameEnd, freed at renderEnd or by the destructor.
//
// Threads: illuminate, newSampler/releaseSampler and the samplers run on any
// render thread at once; each thread touches only its own pool.
#pragma once
#include "lights/framework/PhotoLight.h"

namespace TUtils {

struct LightFrame;
class PhotoPointLightPools;

class PhotoPointLight : public PhotoLight {
public:
  // flags bit 1 (noShadowRadiusParams): no shadowRadius, shadowRadius_tex
  // or areaSpeculars (radius 0, areaSpeculars on); bit 0 goes to PhotoLight.
  static constexpr int noShadowRadiusParams = 2;

  PhotoPointLight(TeskPluginDesc* desc, int flags);
  ~PhotoPointLight() override;
  // The photometric block, then shadowRadius, shadowRadius_tex,
  // areaSpeculars (unless noShadowRadiusParams), shadowSubdivs and
  // storeWithIrradianceMap.
  static void declarePointLightParams(ParamBlock<PhotoPointLight> p, int flags);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  LightSampler* newSampler(TeskContext& rc) override;
  void releaseSampler(TeskContext& rc, LightSampler* sampler) override;

  // The shared illuminate; `frame` (or null) goes on to sampleShadowPoint.
  Color illuminatePoint(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance, const LightFrame* frame);

  // --- What a derived light gives ---
  // The vector from `origin` to a point on the light chosen by (u, v), and
  // the shadow ray's parameter end (weight, starting at 1).
  virtual Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                                   const LightFrame* frame) = 0;
  // From the shading point to the light's centre.
  virtual Vector getLightVector(TeskContext& rc) = 0;
  // Decay, range and projector attenuation at the shading point.
  virtual Color getAttenuation(TeskContext& rc) = 0;
  virtual void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) = 0;
  // 1 inside the light's beam, 0 outside.
  virtual float isInBeam(const TracePoint& p) = 0;

  // Whether the light is below its cut-off for colour c and attenuation a.
  bool belowCutoff(const Color& c, const Color& a) const;

  float shadowRadius = 0;
  TextureFloatInterface* shadowRadius_tex = nullptr;
  int areaSpeculars = 0;
  int shadowSubdivs = 8;
  int storeWithIrradianceMap = 0;

  int softShadows = 0;  // the frame's switch
  int samplerId = 0;    // the core's number for this light
  PhotoPointLightPools* pools = nullptr;

protected:
  const int pointFlags;
};

}  // namespace TUtils
