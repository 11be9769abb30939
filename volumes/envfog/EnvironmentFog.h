// EnvironmentFog: the volumetric plug-in that fills the environment (below
// an optional height plane) or the insides of its gizmos with fog. Its
// volumes (EnvironmentFogVolume) read the parameter block below; frameBegin
// derives the extinction and the fog's light table from it.
//
// Ownership: the plug-in owns its member volume, the volumes newVolume made
// (until deleteVolume) and its light table (the first frameBegin of a render
// to renderEnd, so no light pointer outlives the render it was made for).
// Threads: frameBegin and renderEnd run while nothing shades; the volumes
// then only read the block, from all render threads at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskVolumetric.h"
#include "framework/base/Table.h"
#include "platform/core/TeskTexture.h"
#include "volumes/envfog/EnvironmentFogVolume.h"
#include "volumes/envfog/FogShadeData.h"

namespace TUtils {
class LightInterface;
class TeskPluginParameter;
}  // namespace TUtils

namespace TeskEnvFog {

// What the fog's volumes read.
struct FogParams {
  TeskPluginParameter* gizmos = nullptr;  // "gizmos", read whole
  Color emission{0, 0, 0};
  TextureInterface* emissionTex = nullptr;
  float emissionMult = 1;
  TextureFloatInterface* emissionMultTex = nullptr;
  Color color{0, 0, 0};
  TextureInterface* colorTex = nullptr;
  float distance = 10;
  float density = 1;
  TextureFloatInterface* densityTex = nullptr;
  int useHeight = 1;
  float height = 100;
  int subdivs = 8;
  int yup = 0;
  int fadeOutMode = 0;
  float fadeOutRadius = 0;
  int perObjectFadeOutRadius = 0;
  int useFadeOutTex = 1;
  TextureFloatInterface* fadeOutTex = nullptr;
  float edgeFadeOut = 0;
  int fadeOutType = 0;
  int scatterGI = 0;
  int scatterBounces = 8;
  int simplifyGI = 0;
  float stepSize = 1;
  int maxSteps = 1000;
  int texSamples = 4;
  float cutoffThreshold = 0.001f;
  int lightMode = 1;
  TeskPluginParameter* lights = nullptr;  // "lights", read whole
  int useShadeInstance = 0;
  int affectBackground = 0;
  int affectReflections = 1;
  int affectRefractions = 1;
  int affectShadows = 1;
  int affectGI = 1;
  int affectCamera = 1;

  // Derived at frameBegin.
  float extinction = 0.1f;                      // per unit length
  double worldOrigin[3] = {0, 0, 0};            // the renderer's world-origin offset
  Table<LightInterface*>* lightTable = nullptr; // the fog's own lights, or null
  // Carries lightTable to the core's light evaluation (never owning it).
  // The core asks it through non-const calls; shading only reads it.
  mutable FogShadeData shadeData;
};

class EnvironmentFog : public TeskVolumetric {
public:
  explicit EnvironmentFog(TeskPluginDesc* desc) : TeskVolumetric(desc), member(&params, nullptr) {}
  ~EnvironmentFog() override;
  EnvironmentFog(const EnvironmentFog&) = delete;
  EnvironmentFog& operator=(const EnvironmentFog&) = delete;
  static void declareParams(ParamBlock<EnvironmentFog> p);

  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // The embedded volume is the owner-less member volume.
  int shadeVolume(TeskContext& context) override { return member.shadeVolume(context); }
  float getIOR(const TeskContext& context) override { return member.getIOR(context); }
  float getMaxFogColor(const TeskContext& context) override { return member.getMaxFogColor(context); }

  TeskVolume* newVolume(void* owner) override { return new EnvironmentFogVolume(&params, owner); }
  void deleteVolume(TeskVolume* volume) override { delete volume; }

  FogParams params;

private:
  void clampSettings(TeskRenderer* renderer);
  void buildLightTable();
  void freeLightTable();

  EnvironmentFogVolume member;
};

}  // namespace TeskEnvFog
