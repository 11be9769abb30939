// SunLight: the physical sun. A directional light whose colour follows the
// daylight model (lights/skymodel) from its elevation, turbidity, ozone and
// water vapour; its finite disc gives soft shadows (shadow_subdivs^2 samples
// over the disc); photons start on a disc of photon_radius around the
// target; EXT_SUN hands its record to a sky texture that follows it.
//
// The sun's direction is the third axis of "transform" (pointing at the sun);
// "target_transform" only sets the distance to the target.
//
// The sun's operations (illuminate, photons, densities, samplers) are the
// shared ones of lights/sunlight/ on the light's own model.
//
// Ownership: the light owns its _SkyData (made at the first frameBegin, with
// the per-thread sampler pools), deleted with the light.
// Threads: renderBegin/frameBegin on the control thread; illuminate, photons,
// densities and samplers on all render threads at once, reading only.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/Subdivisions.h"
#include "lights/framework/CommonLight.h"
#include "lights/framework/TeskLight.h"
#include "lights/skymodel/SkyData.h"
#include "lights/skymodel/TeskSunInterface.h"
#include "lights/sunlight/SunLightOps.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

// A texture answering one colour everywhere (the shadow colour).
class SimpleTexture : public TextureInterface {
public:
  AColor getTexColor(TeskContext&) override { return color; }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = color; }
  PluginBase* getPlugin() override { return nullptr; }
  AColor color;
};

class SunLight : public TeskLight, public TeskSunInterface, public RTLightInterface, public SunSkySetupContextProc {
public:
  // The sampler identifier of every sun's light evaluation.
  static constexpr int sunSamplerId = SunLightOps::sunSamplerId;

  explicit SunLight(TeskPluginDesc* desc) : TeskLight(desc) {}
  ~SunLight() override;
  static void declareParams(ParamBlock<SunLight> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  // LightInterface
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  int getDiffusePhotonCount() override { return enabled ? squaredSubdivs(photonSubdivs) : 0; }
  int getCausticPhotonCount() override { return enabled ? squaredSubdivs(causticSubdivs) : 0; }
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  LightSampler* newSampler(TeskContext& rc) override;
  void releaseSampler(TeskContext& rc, LightSampler* sampler) override;
  int getLightKind() override { return 4; }
  void addRenderChannel(int id) override { channelIds.append(id); }
  int getRenderChannelCount() override { return channelIds.count(); }
  int getRenderChannel(int index) override { return channelIds[index]; }

  // TeskSunInterface
  void getSunSkyParams(double time, SunSkyParams& out, const TracePoint& point, int cacheFirst) override;

  // RTLightInterface
  int getRTLightKind() override { return -1; }
  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override;

  // SunSkySetupContextProc: the contexts the sun makes trace for this light.
  void setupContext(TeskContext& rc) override;

  Transform transform = Transform::identity();        // "transform"
  Transform targetTransform = Transform::identity();  // "target_transform"
  SunSkyParams params;          // this frame's record
  _SkyData* skyData = nullptr;  // owned, null until the first frame
  float shadowBias = 0;
  int photonSubdivs = 500, causticSubdivs = 1000;
  float diffuseMult = 1, causticMult = 1;
  int shadows = 1, atmosShadows = 1;
  Color shadowColor;
  TextureInterface* shadowColorTexParam = nullptr;
  SimpleTexture shadowColorConst;
  float turbidity = 3, ozone = 0.35f, waterVapour = 2, intensityMultiplier = 1, sizeMultiplier = 1;
  int shadowSubdivs = 8;
  float photonRadius = 50;
  Vector upVector{0, 0, 1};
  int invisible = 0, enabled = 1, skyModel = 0;
  float horizIllum = 25000;
  int affectDiffuse = 1, affectSpecular = 1;
  float diffuseContribution = 1, specularContribution = 1;
  Table<int> channelIds{100}, channelIdsRaw{100}, channelIdsDiffuse{100}, channelIdsSpecular{100};
  Color filterColor{1, 1, 1};

  TeskRenderer* renderer = nullptr;
};

}  // namespace TUtils
