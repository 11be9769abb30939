// The plug-ins of tesk_BRDFHair, the BRDFs for hair strands, each a simple
// BRDF plug-in (SimpleBSDF) that lends a pooled BSDF per shading point and
// reads the strand colour, transparency and direction that the hair
// geometry gives the hit (EXT_MAYA_HAIR_DATA, HairHitData.h):
// - BRDFHair: MayaHairBSDF, a diffuse term and a specular cone about the
//   strand direction;
// - BRDFHair2: MayaHairBSDF2, the R, TT and TRT lobes with absorption;
// - BRDFHair3: MaxHairBSDF, diffuse, primary and secondary highlights and
//   transmission, sampled and normalised through the plug-in's own three
//   lobe tables (built once in its constructor, shared by every thread).
// The scene's values are checked at frameBegin: a number that is not finite
// takes its default, with one message naming the plug-in.
//
// Threads: initBSDF runs on every render thread at once, reads only the
// members and the textures and writes only the element; frameBegin runs
// while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "shading/materials/brdfhair/MayaHairBSDF.h"
#include "shading/materials/brdfhair/HairLobeTable.h"
#include "shading/materials/brdfhair/MayaHairBSDF2.h"
#include "shading/materials/brdfhair/MaxHairBSDF.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/framework/SimpleBSDF.h"

namespace TUtils {

class TextureInterface;
class TextureFloatInterface;

class BRDFHair : public SimpleBSDF<MayaHairBSDF> {
public:
  explicit BRDFHair(TeskPluginDesc* desc) : SimpleBSDF(desc) {}
  static void declareParams(ParamBlock<BRDFHair> p);
  void frameBegin(TeskRenderer* renderer) override;
  void initBSDF(TeskContext& rc, PoolElement<MayaHairBSDF>& bsdf, int flags) override;

  static constexpr float defaultSpecularPower = 1;

  TextureInterface* specularColorTex = nullptr;
  float specularPower = defaultSpecularPower;
  TextureInterface* diffuseColorTex = nullptr;

private:
  SceneValueCheck check{"BRDFHair"};
};

class BRDFHair2 : public SimpleBSDF<MayaHairBSDF2> {
public:
  explicit BRDFHair2(TeskPluginDesc* desc) : SimpleBSDF(desc) {}
  static void declareParams(ParamBlock<BRDFHair2> p);
  void frameBegin(TeskRenderer* renderer) override;
  void initBSDF(TeskContext& rc, PoolElement<MayaHairBSDF2>& bsdf, int flags) override;

  // The parameters' defaults, one place for the list and the check.
  static constexpr float defaultIor = 1.55f;
  static constexpr float defaultRShift = -10, defaultTTShift = 5, defaultTRTShift = 15;
  static constexpr float defaultRWidth = 5, defaultTTWidth = 2.5f, defaultTRTWidth = 10;
  static constexpr float defaultGlintScale = 0.5f, defaultAzimuthalWidth = 10, defaultFadeRange = 0.2f;
  static constexpr float defaultCausticLimit = 0.5f, defaultMult = 1;
  static constexpr float defaultAbsorption = 0.2f;

  TextureInterface* diffuseColorTex = nullptr;
  float refractionIndex = defaultIor;
  TextureInterface* absorptionTex = nullptr;
  float rLongShift = defaultRShift, ttLongShift = defaultTTShift, trtLongShift = defaultTRTShift;
  float rLongWidth = defaultRWidth, ttLongWidth = defaultTTWidth, trtLongWidth = defaultTRTWidth;
  float glintScale = defaultGlintScale, azimuthalWidth = defaultAzimuthalWidth, fadeRange = defaultFadeRange;
  float causticLimit = defaultCausticLimit;
  float rMult = defaultMult, ttMult = defaultMult, trtMult = defaultMult, diffuseMult = defaultMult;

private:
  SceneValueCheck check{"BRDFHair2"};
};

class BRDFHair3 : public SimpleBSDF<MaxHairBSDF> {
public:
  explicit BRDFHair3(TeskPluginDesc* desc);
  ~BRDFHair3() override = default;
  static void declareParams(ParamBlock<BRDFHair3> p);
  void frameBegin(TeskRenderer* renderer) override;
  void initBSDF(TeskContext& rc, PoolElement<MaxHairBSDF>& bsdf, int flags) override;

  // The parameters, in the order the plug-in keeps them.
  TextureInterface* overallColor = nullptr;
  TextureInterface* diffuseColor = nullptr;
  TextureFloatInterface* diffuseAmount = nullptr;
  TextureInterface* transparency = nullptr;
  TextureInterface* primarySpecular = nullptr;
  TextureFloatInterface* primarySpecularAmount = nullptr;
  TextureFloatInterface* primaryGlossiness = nullptr;
  TextureInterface* secondarySpecular = nullptr;
  TextureFloatInterface* secondarySpecularAmount = nullptr;
  TextureFloatInterface* secondaryGlossiness = nullptr;
  int secondaryLockToTransmission = 1;
  TextureInterface* transmission = nullptr;
  TextureFloatInterface* transmissionAmount = nullptr;
  TextureFloatInterface* transmissionGlossinessLength = nullptr;
  TextureFloatInterface* transmissionGlossinessWidth = nullptr;
  int opaqueForShadows = 0;
  int opaqueForGI = 0;
  int simplifyForGI = 0;
  int useCachedGI = 1;

  // Members after the parameters so that they are built after the base;
  // destroyed diffuse, transmission, specular.
  HairLobeTable specularTable, transmissionTable, diffuseTable;

private:
  SceneValueCheck check{"BRDFHair3"};
};

}  // namespace TUtils
