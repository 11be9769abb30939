// The sun's two sample paths, on the model alone (SunLightOps.h). SunSampler
// is the callback of illuminate, made on the stack: each sample is a
// direction over the disc, its shadow ray and the BRDF's eval.
// SunLightSampler is what newSampler lends for the core's sample-by-sample
// path, from the model's per-thread pools (SunLightPools, rebuilt with the
// model every frame).
// Threads: a sampler is used by one thread; the pools by their own thread.
#pragma once
#include "lights/skymodel/SkyData.h"
#include "lights/sunlight/SunLightOps.h"
#include "platform/core/TeskLights.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

// A direction over the sun's disc for the sample number u (cos theta from
// cosSunRadius to 1) and phi in [0, 1) of a turn, about the frame's w.
Vector sunDiscDirection(const Matrix& frame, float cosSunRadius, float u, float phi);

class SunSampler : public LightSampleCallback {
public:
  SunSampler(const _SkyData& model, TeskContext& rc, BRDFSampler& brdf, bool shadows, bool atmosShadows);
  Color evalSample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void scale(float factor) override;

  TracePoint origin;           // of the shadow rays
  const SunSkyParams* params;
  Color lightColor;            // 2 x sunLightColor
  float cosSunRadius;
  float probLight;             // density of a sample against BRDF-sampled rays
  BRDFSampler* brdf;
  int flags;                   // lightFlagDiffuse | lightFlagSpecular
  int shadows, atmosShadows;
  bool split = false, hasRaw = false, hasDiffuse = false, hasSpecular = false;
  Color raw, diffuse, specular;
  Matrix frame;                // u, v, w = sunDir
};

class SunLightSampler : public LightSampler {
public:
  int getSubdivs() override;
  TeskContext* init(TeskContext& rc, BRDFSampler& brdf, int& samplerId, int& flags) override;
  float sample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void result(TeskContext& shadowContext, LightSample& out) override;
  float getLightPdf(TeskContext&) override { return 1e18f; }
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override;

  _SkyData* skyData = nullptr;
  SunSkySetupContextProc* setupProc = nullptr;  // the owner's, may be null
  Matrix frame;          // u, v, w = sunDir
  TracePoint origin;     // of the shadow rays
  Color shadowTexColor;  // the shadow colour at the point
  int flags = 0;
  float probLight = 1e18f;
};

class SunLightPools : public SkySamplerPools, public PerThreadPools<SunLightSampler> {
public:
  void init(int threadCount) override { PerThreadPools<SunLightSampler>::init(threadCount); }
};

}  // namespace TUtils
