// MtlMayaRamp (tesk_MtlRamp): the Maya ramp material. Nearly every quantity
// is a ramp (Ramp.h) read once per frame from three list parameters:
// colour, transparency, incandescence, specular colour, environment colour
// (ColorRamp), specular roll-off and reflectivity (FloatRamp); a few float
// textures and switches complete it. A shading point gets a pooled
// MayaRampBRDF (or the bump_brdf plug-in's BSDF), lit by the scene's lights
// and traced for reflection and refraction by its own traceForward; shade
// clamps the colour and reports a negative or non-finite one once a frame.
//
// Threads: renderBegin, frameBegin and renderEnd run while nothing shades
// and are the only writers of the ramps; shade, newBSDF and deleteBSDF run
// on every render thread at once, each on its own thread's pool; the warned
// flag is the one shared value they write (atomically).
#pragma once
#include "framework/ParamBlock.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/mtlramp/MayaRampBRDF.h"
#include "shading/materials/mtlramp/Ramp.h"
#include "textures/framework/TeskMaterial.h"

#include <atomic>

namespace TUtils {

class MtlRampPlugin : public TeskMaterial {
public:
  explicit MtlRampPlugin(TeskPluginDesc* desc) : TeskMaterial(desc), check("MtlMayaRamp") {}
  ~MtlRampPlugin() override { pools.freeMem(); }
  static void declareParams(ParamBlock<MtlRampPlugin> p);

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  void shade(TeskContext& rc, Shadeable& shadeData) override;
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void* b) override;
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void* b) override;

  ColorRamp colorRamp, transparencyRamp, incandescenceRamp, specularRamp, environmentRamp;
  FloatRamp rollOffRamp, reflectivityRamp;

  int colorInput = 0;
  int reflectionLimit = 0;
  int refractions = 0;
  float ior = 1.55f;
  int refractionLimit = -1;
  PluginBase* volume = nullptr;
  PluginBase* bumpBRDF = nullptr;
  TextureInterface* ambientTex = nullptr;
  TextureFloatInterface* eccentricityTex = nullptr;
  TextureFloatInterface* specularityTex = nullptr;
  TextureFloatInterface* diffuseTex = nullptr;
  TextureFloatInterface* fscatterTex = nullptr;

  VolumetricInterface* volumeInterface = nullptr;  // the volume's, from frameBegin
  PerThreadPools<MayaRampBRDF> pools;
  std::atomic<bool> warned{false};

private:
  // Replaces a negative or non-finite colour component by 0, warning the
  // first time in a frame.
  void checkColor(TeskContext& rc, Color& c);

  SceneValueCheck check;
};

}  // namespace TUtils
