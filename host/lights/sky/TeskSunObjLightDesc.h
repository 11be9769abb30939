// TeskSunObjLightDesc: the sun's descriptor for one render, made by
// TeskSun::CreateLightDesc for a node of the sun. It is the host's
// ObjLightDesc (Illuminate for the host's own shading under the renderer's
// shade context), the renderer's TRenderLightWithChannels (found through
// GetInterface with renderLightWithChannelsID()) and the setup callback of
// the shared sun operations (lights/sunlight/SunLightOps.h), which do all
// the sun's mathematics on the descriptor's own daylight model: the soft
// sun over its disc, the photon disc, the per-thread sampler pools.
//
// Update fixes the frame: `enabled`, the sun's record (its node, target,
// block and the renderer's flags), the affect switches and
// cast_atmospheric_shadows, the photometric scale (pi over the render's tone
// operator's physical unit with the physical-scale flag; pi/1500 without a
// render global context or a tone operator), and the model with one sampler
// pool per render thread when the render is Tesk's (none otherwise: no
// samplers).
//
// Ownership: the renderer deletes the descriptor after the render; the sun
// and its node outlive it; the model is the descriptor's.
// Threads: Update on one thread before any shading; everything else from
// every render thread at once, reading only; each thread's samplers come
// from its own pool.
#pragma once
#include "lights/skymodel/SkyData.h"
#include "lights/sunlight/SunLightOps.h"
#include "platform/host/sdk/ObjLightDesc.h"
#include "platform/host/trender/TRenderLight.h"

class TeskSun;

class TeskSunObjLightDesc : public ObjLightDesc,
                            public TUtils::TRenderLightWithChannels,
                            public TUtils::SunSkySetupContextProc {
public:
  // The light kind the renderer is told (directional).
  static constexpr int kLightKind = 4;

  TeskSunObjLightDesc(INode* node, TeskSun* sun);
  ~TeskSunObjLightDesc() override;

  // ObjLightDesc.
  int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows, BOOL shadowGeomChanged) override;
  BOOL Illuminate(ShadeContext& sc, Point3& normal, ::Color& color, Point3& dir, float& dot_nl,
                  float& diffuseCoef) override;
  ExclList* GetExclList() override;
  BaseInterface* GetInterface(Interface_ID id) override;

  // TRenderLightWithChannels.
  TUtils::Color directLight(TUtils::TeskContext& rc, TUtils::BRDFSampler& brdf) override;
  void emitPhoton(TUtils::TeskPhotonContext& pc, float weight) override;
  void getEmissionPdfs(TUtils::TeskContext& rc, float& positionPdf, float& directionPdf) override;
  void getEmissionDirPdf(TUtils::TeskContext& rc, const TUtils::Vector& dir, float& directionPdf) override;
  TUtils::LightSampler* newSampler(TUtils::TeskContext& rc) override;
  void releaseSampler(TUtils::TeskContext& rc, TUtils::LightSampler* sampler) override;
  int getLightKind() override { return kLightKind; }

  // SunSkySetupContextProc: the contexts the sun makes trace for the
  // render's light that forwards to this descriptor.
  void setupContext(TUtils::TeskContext& rc) override;

  // The frame's state (Update).
  TeskSun* sun = nullptr;
  int enabled = 0;
  TUtils::SunSkyParams params;
  TUtils::_SkyData* model = nullptr;  // owned; null until the first Update
  int castAtmosphericShadows = 1;
  int threads = 0;  // the render threads the model's sampler pools are for (0: none)

private:
  bool lit() const { return enabled && ls.on && model; }
};
