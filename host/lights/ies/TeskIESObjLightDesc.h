// TeskIESObjLightDesc: the IES light's descriptor for one render, made by
// TeskIES::CreateLightDesc for a node of the light. It is the host's
// ObjLightDesc (the light state and node transform, Illuminate for the
// host's own shading) and the renderer's TRenderLightWithChannels (found
// through GetInterface with renderLightWithChannelsID()): the direct light
// of the IES distribution at a shading point, as a point light with one
// shadow ray or, with the luminous shape in use, by sampling that shape for
// soft shadows (IESSoftShadowSampler); photons; and per-thread pools of
// samplers for the core's sample-by-sample path.
//
// Update fixes the frame's state: the light-to-world transform with the web
// rotation applied and its inverse, the colour (`color` over its mean, the
// global light level, the flux in the scene's units), the switches, the
// shape mode (0 for a point-shaped profile). Intensity look-ups take the
// light-space direction from the light towards the point.
//
// Ownership: the renderer deletes the descriptor after the render; the light
// and its node outlive it; the pools are the descriptor's.
// Threads: Update on one thread before any shading; everything else from all
// render threads at once, reading only, except the pools: made once under
// the lock behind an atomic flag, then each used by its own thread alone.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/base/Vector.h"
#include "host/lights/ies/IESSoftShadowSampler.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/ObjLightDesc.h"
#include "platform/host/trender/TRenderLight.h"
#include "shading/brdflib/BRDFPool.h"

#include <atomic>

class TeskIES;

// The shape modes of `use_light_shape`.
enum TeskIESShapeMode : int { iesShapeNone = 0, iesShapeShadows = 1, iesShapeAll = 2 };

class TeskIESObjLightDesc : public ObjLightDesc, public TUtils::TRenderLightWithChannels {
public:
  // The core's identifier of the area path's sample stream.
  static constexpr int kAreaSamplerId = 0x473821AB;
  // Below these a light gives nothing: a grazing direction, a dark direction of the profile.
  static constexpr float kMinCosine = 1e-6f;
  static constexpr float kMinIntensity = 1e-6f;

  TeskIESObjLightDesc(INode* node, TeskIES* light);
  ~TeskIESObjLightDesc() override;

  // ObjLightDesc.
  int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows, BOOL shadowGeomChanged) override;
  BOOL Illuminate(ShadeContext& sc, Point3& normal, ::Color& color, Point3& dir, float& dot_nl,
                  float& diffuseCoef) override;
  ExclList* GetExclList() override;
  BaseInterface* GetInterface(Interface_ID id) override;

  // TRenderLight.
  TUtils::Color directLight(TUtils::TeskContext& rc, TUtils::BRDFSampler& brdf) override;
  void emitPhoton(TUtils::TeskPhotonContext& pc, float weight) override;
  void getEmissionPdfs(TUtils::TeskContext&, float& positionPdf, float& directionPdf) override {
    positionPdf = 1.0f;
    directionPdf = 0.5f;
  }
  void getEmissionDirPdf(TUtils::TeskContext&, const TUtils::Vector&, float& directionPdf) override {
    directionPdf = 0.5f;
  }
  TUtils::LightSampler* newSampler(TUtils::TeskContext& rc) override;
  void releaseSampler(TUtils::TeskContext& rc, TUtils::LightSampler* sampler) override;
  int getLightKind() override { return 2; }

  // The shading point the light's rays leave from: the hit moved by the
  // shadow bias along its normal (the hit itself for a hit of kind 2).
  TUtils::TracePoint biasedPoint(const TUtils::TeskContext& rc) const;
  // The look-up kind for the context's rays: bilinear behind diffuse or glossy rays, else smooth.
  static int interpolationKind(const TUtils::TeskContext& rc);
  // The profile's intensity in the world direction `dir` leaving the light.
  float intensityToward(const TUtils::Vector& dir, int kind) const;
  // The light's contribution flags (lightFlagDiffuse, lightFlagSpecular).
  int contributionFlags() const;
  // Whether the BRDF's estimate of the unshadowed colour (its light
  // multiplier), weighed by the render's brightness, falls to the cutoff.
  bool belowCutoff(TUtils::BRDFSampler& brdf, const TUtils::Color& unshadowed, const TUtils::TeskContext& rc) const;
  // A point of the luminous shape in world space for (u, v).
  TUtils::TracePoint shapePoint(float u, float v) const;

  // How often the sampler pools were made (once per descriptor); for tests.
  int poolCreations() const { return poolsMade; }
  const TUtils::PerThreadPools<IESSoftShadowSampler>* samplerPools() const { return pools; }

  // The frame's state (Update).
  TeskIES* light = nullptr;
  int on = 0;
  TUtils::Vector axes[3], position;         // light-to-world: the axes (rows), then the position
  TUtils::Vector inverseAxes[3], inversePosition;  // world-to-light
  TUtils::Color colour;
  float cutoff = 0, shadowBias = 0;
  int castShadows = 0, shapeMode = 0, shapeSubdivs = 0, areaSpeculars = 0;
  float metresPerUnit = 1;

private:
  TUtils::CriticalSection lock;
  std::atomic<bool> poolsCreated{false};
  int poolsMade = 0;
  TUtils::PerThreadPools<IESSoftShadowSampler>* pools = nullptr;
};
