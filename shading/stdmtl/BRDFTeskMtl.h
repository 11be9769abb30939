// The renderer's standard material: a diffuse layer, a traced reflection
// layer with highlights, a traced refraction layer with dispersion, fog inside
// refractive objects and translucency. The plug-in holds the parameters,
// derives the frame's values in frameBegin and lends the core one BSDF per
// shading point (newBSDF) from per-thread pools, one pool array per
// reflection lobe family (brdf_type 0 Phong, 1 Blinn, 2 Ward, 3 TheTesk). It
// is also the volume of its refractive objects (volumePart).
//
// Threads: renderBegin, frameBegin and renderEnd run while nothing shades;
// newBSDF and deleteBSDF run on every render thread at once and touch only
// the pool of the context's thread index; the fields are read-only then.
//
// Fields: one per parameter (texture slots are interface pointers, null
// without a texture), in the parameter list's order; the frame's derived
// values (fogOn, shadowOpaque, fogMultEff, constIor, clampColors, uvwgenInterface, volume
// and the renderer's switches in `frame`). frameBegin overwrites fogBias,
// translucencyScatterDir, fogColor (without a fog texture) and fresnelIor
// (when locked) in their slots with derived values; the core restores the
// parameters' own values first every frame.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskBSDF.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/MaterialFrameSwitches.h"
#include "shading/brdflib/RefIMap.h"
#include "shading/stdmtl/DRR_BRDF.h"

namespace TUtils {

class TextureInterface;
class TextureFloatInterface;
class UVWGenInterface;

class BRDFTeskMtl : public TeskBSDF {
public:
  explicit BRDFTeskMtl(TeskPluginDesc* desc);
  ~BRDFTeskMtl() override;
  static void declareParams(ParamBlock<BRDFTeskMtl> p);
  // EXT_RTMTL answers the real-time part; the rest as a BSDF plug-in.
  PluginInterface* getInterface(PluginInterfaceId id) override;

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  // A BSDF of the brdf_type's family filled for the context's hit, or null
  // (another brdf_type, or no pools: before renderBegin, or a thread index
  // past the render's threads). Bit bsdfFlagOneSided of `flags` makes it
  // single-sided.
  BSDFSampler* newBSDF(TeskContext& context, int flags, void* b) override;
  void deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) override;
  // Plainly opaque (opacity 1) and refracting nothing a shadow ray would
  // take: its BSDFs let shadow rays through nowhere this frame.
  bool opaqueToShadows() override { return shadowOpaque; }

  // Fills a taken element for the hit and sets up its lobes.
  void fillBSDF(DRR_BRDFSampler& bsdf, TeskContext& context, int flags);

  // The volume of the material's refractive objects.
  class MtlVolume : public TeskVolume {
  public:
    explicit MtlVolume(BRDFTeskMtl& mtl) : mtl(mtl) {}
    // refract_ior at the context, 1 without a texture (or for an index at or below 0).
    float getIOR(const TeskContext& context) override;
    // Absorbing fog, or for rays that entered a translucent object a scatter
    // traced on inside it (MtlVolume.cpp).
    int shadeVolume(TeskContext& context) override;
    float getMaxFogColor(const TeskContext& context) override;

  private:
    // The transmission over one unit at the context.
    Color fogAt(const TeskContext& context) const;
    BRDFTeskMtl& mtl;
  };

  // The material's real-time description and OpenCL fragments (RTMtlWriter.cpp).
  class RTPart : public RTMtlInterface {
  public:
    explicit RTPart(BRDFTeskMtl& mtl) : mtl(mtl) {}
    PluginBase* getPlugin() override;
    int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                      OCLData* extra) override;

  private:
    BRDFTeskMtl& mtl;
  };

  // The renderer's switches the filling reads, taken at frameBegin.
  struct FrameSwitches : MaterialFrameSwitches {
    int diffuseSubdivs = 8;
  };

  // Parameters.
  TextureFloatInterface* opacity = nullptr;
  TextureInterface* diffuse = nullptr;
  TextureFloatInterface* roughness = nullptr;
  TextureInterface* selfIllumination = nullptr;
  int selfIlluminationGi = 1;
  int brdfType = 1;
  TextureInterface* reflect = nullptr;
  TextureFloatInterface* reflectGlossiness = nullptr;
  TextureFloatInterface* hilightGlossiness = nullptr;
  int hilightGlossinessLock = 1;
  int fresnel = 0;
  TextureFloatInterface* fresnelIor = nullptr;
  int fresnelIorLock = 1;
  int reflectSubdivs = 8;
  int reflectTrace = 1;
  int reflectDepth = 5;
  Color reflectExitColor;
  float hilightSoften = 0;
  float reflectDimDistance = 1e18f;
  int reflectDimDistanceOn = 0;
  float reflectDimDistanceFalloff = 0;
  int reflectAffectAlpha = 0;
  TextureFloatInterface* anisotropy = nullptr;
  TextureFloatInterface* anisotropyRotation = nullptr;
  int anisotropyDerivation = 0;
  int anisotropyAxis = 2;
  PluginBase* anisotropyUvwgen = nullptr;
  TextureInterface* refract = nullptr;
  TextureFloatInterface* refractIor = nullptr;
  TextureFloatInterface* refractGlossiness = nullptr;
  int refractSubdivs = 8;
  int refractTrace = 1;
  int refractDepth = 5;
  Color refractExitColor;
  int refractExitColorOn = 0;
  int refractAffectAlpha = 0;
  int refractAffectShadows = 0;
  int dispersionOn = 0;
  float dispersion = 50;
  Color fogColor{1, 1, 1};
  TextureInterface* fogColorTex = nullptr;
  float fogMult = 1;
  float fogBias = 0;
  int fogUnitScaleOn = 1;
  int translucency = 0;
  TextureInterface* translucencyColor = nullptr;
  float translucencyLightMult = 1;
  float translucencyScatterDir = 0.5f;
  float translucencyScatterCoeff = 0;
  float translucencyThickness = 1e18f;
  int optionDoubleSided = 1;
  int optionReflectOnBack = 0;
  int optionGlossyRaysAsGi = 1;
  float optionCutoff = 0.001f;
  int optionUseIrradianceMap = 1;
  int optionEnergyMode = 0;
  int optionFixDarkEdges = 1;
  TextureInterface* environmentOverride = nullptr;
  int environmentPriority = 0;
  using IMapParams = RefIMapParams;
  IMapParams reflIMap, refrIMap;
  using IMapInfo = IMapParams;

  // Derived at frameBegin.
  UVWGenInterface* uvwgenInterface = nullptr;
  float constIor = 1.6f;  // the refraction index without a refract_ior texture
  int fogOn = 0;
  bool shadowOpaque = false;
  float fogMultEff = 1;
  int clampColors = 1;
  TeskVolume* volume = nullptr;
  FrameSwitches frame;
  int mapsRegistered = 0;
  // The owners of the glossy reflection's and refraction's interpolation
  // maps; registered at the render's first frame when the layer is traced,
  // interpolated and textured, and reflections and refractions are on.
  RefIMap<IMapInfo> reflMapOwner{&reflIMap};
  RefIMap<IMapInfo> refrMapOwner{&refrIMap};

  // Render channels the BSDFs add their direct light to (none unless a
  // host adds them).
  Table<int> lightChannels{100};

  MtlVolume volumePart{*this};
  RTPart rtPart{*this};

  PerThreadPools<PhongBRDF> phongPools;
  PerThreadPools<BlinnBRDF> blinnPools;
  PerThreadPools<WardBRDF> wardPools;
  PerThreadPools<TheTeskBRDF> theTeskPools;

private:
  // Warns once per material (what: a bit of `warned`).
  void warnOnce(TeskRenderer* renderer, int what, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void checkValues(TeskRenderer* renderer);
  // Whether a texture parameter holds a texture (not a plain value).
  bool holdsTexture(const char* name, const void* slot) const;
  void registerMaps(TeskRenderer* renderer);
  int warned = 0;
};

}  // namespace TUtils
