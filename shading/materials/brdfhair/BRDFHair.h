// The plug-ins of tesk_BRDFHair, the BRDFs for hair strands, each a simple
// BRDF plug-in (SimpleBSDF) that lends a pooled BSDF per shading point and
// reads the strand colour, transparency and direction that the hair
// geometry gives the hit (EXT_MAYA_HAIR_DATA, HairHitData.h):
// - BRDFHair: MayaHairBSDF, a diffuse term and a specular cone about the
//   strand direction;
// - BRDFHair2: MayaHairBSDF2, the R, TT and TRT lobes with absorption.
// The scene's values are checked at frameBegin: a number that is not finite
// takes its default, with one message naming the plug-in.
//
// Threads: initBSDF runs on every render thread at once, reads only the
// members and the textures and writes only the element; frameBegin runs
// while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "shading/materials/brdfhair/MayaHairBSDF.h"
#include "shading/materials/brdfhair/MayaHairBSDF2.h"
#include "shading/materials/framework/SceneValueCheck.h"
#include "shading/materials/framework/SimpleBSDF.h"

namespace TUtils {

class TextureInterface;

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

}  // namespace TUtils
