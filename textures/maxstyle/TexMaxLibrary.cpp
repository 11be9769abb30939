// tesk_TexMax: the 3ds Max-style textures, UVW generator and material, and
// the 3ds Max-style lights, behind one library descriptor.
//
// The library hands its descriptors out in the order of its class table
// (TexCompMax first, LightOmniMax last), whatever order the linker runs the
// static initialisers of other files in: every descriptor is defined here,
// in this one file, where definition order is construction order. Each new
// descriptor joins the front of the list, so they are defined in the
// table's reverse order: the lights first, then the table from its last
// row up. A class added to the library gets its line at its row's place.
#include "framework/PluginDescList.h"
#include "lights/maxstyle/LightAmbientMax.h"
#include "lights/maxstyle/OmniLightMax.h"
#include "lights/maxstyle/SpotLightMax.h"
#include "textures/maxstyle/ColorCorrect.h"
#include "textures/maxstyle/ColorCorrection.h"
#include "textures/maxstyle/ColorTextureToMono.h"
#include "textures/maxstyle/MtlObjBBox.h"
#include "textures/maxstyle/TexBezierCurve.h"
#include "textures/maxstyle/TexColorToFloat.h"
#include "textures/maxstyle/TexCombineColor.h"
#include "textures/maxstyle/TexCombineColorLightMtl.h"
#include "textures/maxstyle/TexCombineFloat.h"
#include "textures/maxstyle/TexFloatToColor.h"
#include "textures/maxstyle/TexGradRamp.h"
#include "textures/maxstyle/TexMaxGamma.h"
#include "textures/maxstyle/TexNormalMap.h"
#include "textures/maxstyle/TexOutput.h"
#include "textures/maxstyle/TexRGBMultiply.h"
#include "textures/maxstyle/TexRGBTint.h"
#include "textures/maxstyle/TexZanbarGrad.h"
#include "textures/maxstyle/TexZanbarWood.h"
#include "textures/maxstyle/TexCompMax.h"
#include "textures/maxstyle/TexGradient.h"
#include "textures/maxstyle/TexFalloff.h"
#include "textures/maxstyle/TexLayeredMax.h"
#include "textures/maxstyle/TexMaskMax.h"
#include "textures/maxstyle/TexMixMax.h"
#include "textures/maxstyle/TexMarbleMax.h"
#include "textures/maxstyle/TexNoise.h"
#include "textures/maxstyle/TexSmoke.h"
#include "textures/maxstyle/TexSpeckle.h"
#include "textures/maxstyle/TexSplat.h"
#include "textures/maxstyle/TexStucco.h"
#include "textures/maxstyle/TexSwirl.h"
#include "textures/maxstyle/TexTiles.h"
#include "textures/maxstyle/UVWGenObjectBBox.h"

namespace TUtils {

namespace {

constexpr bool joinList = true;

// Rows 37-34: the lights.
PluginClassDesc<OmniLightMax> OmniLightMaxDesc(2009032101, "LightOmniMax", {EXT_LIGHT, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<SpotLightMax> SpotLightMaxDesc(2009032102, "LightSpotMax", {EXT_LIGHT, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<DirectLightMax> DirectLightMaxDesc(2009032103, "LightDirectMax", {EXT_LIGHT, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<LightAmbientMax> LightAmbientMaxDesc(2010050801, "LightAmbientMax", {EXT_LIGHT, EXT_TESK_PLUGIN},
                                                     joinList);
// Rows 33-31: the colour corrections.
PluginClassDesc<ColorCorrection> ColorCorrectionDesc(200808011, "ColorCorrection", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                     joinList);
// A float texture with a descriptor of the texture kind.
PluginClassDesc<ColorTextureToMono> ColorTextureToMonoDesc(2009072801, "ColorTextureToMono",
                                                           {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<ColorCorrect> ColorCorrectDesc(200905201, "ColorCorrect", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 30: the gradient ramp; rows 29-28: the Zanbar maps; row 27: the
// layered texture.
PluginClassDesc<TexGradRamp> TexGradRampDesc(200806241, "TexGradRamp", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexZanbarGrad> TexZanbarGradDesc(201108241, "TexZanbarGrad", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexZanbarWood> TexZanbarWoodDesc(201110011, "TexZanbarWood", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexLayeredMax> TexLayeredMaxDesc(2008072702, "TexLayeredMax", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 26-23: the procedural blends; row 22: the tiles.
PluginClassDesc<TexSplat> TexSplatDesc(2007103001, "TexSplat", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexStucco> TexStuccoDesc(2007110101, "TexStucco", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexSmoke> TexSmokeDesc(2007110102, "TexSmoke", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexSpeckle> TexSpeckleDesc(2007110103, "TexSpeckle", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexTiles> TexTilesDesc(200809051, "TexTiles", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 21-20: the swirl and the marble.
PluginClassDesc<TexSwirl> TexSwirlDesc(2008140801, "TexSwirl", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMarbleMax> TexMarbleMaxDesc(2008190601, "TexMarbleMax", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMixMax> TexMixMaxDesc(2008210701, "TexMix", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMaskMax> TexMaskMaxDesc(2009031701, "TexMaskMax", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexNoise> TexNoiseDesc(2007110104, "TexNoiseMax", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 16-15: the falloff and the gradient.
PluginClassDesc<TexFalloff> TexFalloffDesc(2007110201, "TexFalloff", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexGradient> TexGradientDesc(2007110202, "TexGradient", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<MtlObjBBox> MtlObjBBoxDesc(2007110301, "MtlObjBBox", {EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<UVWGenObjectBBox> UVWGenObjectBBoxDesc(2007110302, "UVWGenObjectBBox", {EXT_TESK_PLUGIN}, joinList);
// Rows 12-2: output, normal-map flip, the Bézier curve, combining, tint,
// multiply, conversion and gamma.
PluginClassDesc<TexOutput> TexOutputDesc(2007110401, "TexOutput", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexNormalMap> TexNormalMapDesc(2009021701, "TexNormalMapFlip", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexBezierCurve> TexBezierCurveDesc(2008040290, "TexBezierCurve", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN},
                                                   joinList);
PluginClassDesc<TexCombineFloat> TexCombineFloatDesc(2008113001, "TexCombineFloat",
                                                     {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexCombineColor> TexCombineColorDesc(2009031702, "TexCombineColor", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                     joinList);
PluginClassDesc<TexCombineColorLightMtl> TexCombineColorLightMtlDesc(2009052002, "TexCombineColorLightMtl",
                                                                     {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexRGBTint> TexRGBTintDesc(2009032301, "TexRGBTintMax", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexRGBMultiply> TexRGBMultiplyDesc(2009032302, "TexRGBMultiplyMax", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                   joinList);
PluginClassDesc<TexFloatToColor> TexFloatToColorDesc(2009041701, "TexFloatToColor", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                     joinList);
PluginClassDesc<TexColorToFloat> TexColorToFloatDesc(2009042401, "TexColorToFloat",
                                                     {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMaxGamma> TexMaxGammaDesc(2012112601, "TexMaxGamma", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexCompMax> TexCompMaxDesc(2009040156, "TexCompMax", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);

// The library's walk stops where the caller's callback asks it to.
ListLibDesc libDesc("ZazEvo", "3dsMax-specific shaders", ListLibDesc::stopWhenAsked);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
