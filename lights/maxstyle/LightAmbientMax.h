// LightAmbientMax: the host's ambient light. A constant (or textured)
// colour that arrives at every shading point along its normal, unshadowed,
// without distance or photons. `mode` limits it to shading reached by
// rays other than diffuse (GI) rays (1) or to points hit by GI rays (2);
// GI rays shorter than gi_min_distance get none; compensate_exposure divides
// the colour by the camera's exposure so that the image shows it unchanged.
// Built on TeskLight with its own parameters, sampler and per-thread pools.
//
// Threads: illuminate, newSampler and releaseSampler run on any render
// thread; each thread takes samplers only from its own pool (made at
// renderBegin, rewound at frameEnd, freed at renderEnd).
#pragma once
#include "framework/ParamBlock.h"
#include "lights/framework/TeskLight.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

class TextureInterface;

// The sampler of one shading point: the ambient colour there and the
// shading normal it arrives along.
class LightAmbientMax_LightSampler : public LightSampler {
public:
  int getSubdivs() override { return 0; }
  TeskContext* init(TeskContext& rc, BRDFSampler& brdf, int& samplerId, int& flags) override;
  float sample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void result(TeskContext& shadowContext, LightSample& out) override;
  float getLightPdf(TeskContext&) override { return 1e18f; }
  void getSamplePdfs(TeskContext&, float&, float&) override {}

  Color color;
  Vector normal;
};

class LightAmbientMax : public TeskLight {
public:
  explicit LightAmbientMax(TeskPluginDesc* desc) : TeskLight(desc) {}
  ~LightAmbientMax() override;
  // registerAmbientLightParams: enabled, mode, gi_min_distance, color, compensate_exposure.
  static void declareParams(ParamBlock<LightAmbientMax> p);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  LightSampler* newSampler(TeskContext& rc) override;
  void releaseSampler(TeskContext& rc, LightSampler* sampler) override;
  int getLightKind() override { return 0; }
  void addRenderChannel(int) override {}
  int getRenderChannelCount() override { return 0; }
  int getRenderChannel(int) override { return -1; }

  // The ambient colour at the shading context (black where the mode or the
  // GI distance excludes it, or when disabled).
  Color ambientColor(TeskContext& rc) const;

  // The modes.
  static constexpr int modeAll = 0, modeNoGI = 1, modeOnlyGI = 2;

  int enabled = 1;
  int mode = modeAll;
  float gi_min_distance = 0;
  TextureInterface* color = nullptr;
  int compensate_exposure = 1;

  Color defaultColor{0.5f, 0.5f, 0.5f};  // the frame's colour when `color` is not given
  PerThreadPools<LightAmbientMax_LightSampler>* pools = nullptr;
};

}  // namespace TUtils
