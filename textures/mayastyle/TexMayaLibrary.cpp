// tesk_TexMaya ("MayaTex"): the Maya-style textures, utility nodes and
// materials behind one library descriptor.
//
// The descriptors are built in the order of the library's class table
// (row 1, TexMayaFluid, first; row 40, ParticleTex, last), every one of
// them defined here, in this one file, where definition order is
// construction order whatever order the linker runs other files'
// initialisers in. Each new descriptor joins the front of the list, so
// enumeration hands them out from row 40 up to row 1. A class added to the
// library gets its line at its row's place.
#include "framework/PluginDescList.h"
#include "textures/mayastyle/FloatToTex.h"
#include "textures/mayastyle/Gamma.h"
#include "textures/mayastyle/MayaMtlMatte.h"
#include "textures/mayastyle/MayaProjectionTex.h"
#include "textures/mayastyle/MtlStreakFade.h"
#include "textures/mayastyle/MultiplyDivide.h"
#include "textures/mayastyle/ParticleTexPlugin.h"
#include "textures/mayastyle/TexColorAndAlpha.h"
#include "textures/mayastyle/TexCondition2.h"
#include "textures/mayastyle/TexDistanceBetween.h"
#include "textures/mayastyle/TexHSVToRGB.h"
#include "textures/mayastyle/TexLuminance.h"
#include "textures/mayastyle/TexMayaContrast.h"
#include "textures/mayastyle/TexMayaFluid.h"
#include "textures/mayastyle/TexMayaFluidProcedural.h"
#include "textures/mayastyle/TexMayaFluidTransformed.h"
#include "textures/mayastyle/TexMayaHairColor.h"
#include "textures/mayastyle/TexMayaConversion.h"
#include "textures/mayastyle/TexNoiseMaya.h"
#include "textures/mayastyle/TexMeshVertexColor.h"
#include "textures/mayastyle/TexPlusMinusAverage.h"
#include "textures/mayastyle/TexRGBToHSV.h"
#include "textures/mayastyle/TexSetRange.h"
#include "textures/mayastyle/TexStencil.h"
#include "textures/mayastyle/TexTemperatureToColor.h"
#include "textures/mayastyle/TexUserColor.h"
#include "textures/mayastyle/TexUVWGenToTexture.h"
#include "textures/mayastyle/TexVectorProduct.h"
#include "textures/mayastyle/TexVectorToColor.h"
#include "textures/mayastyle/TexVertexColorDirect.h"
#include "textures/mayastyle/TransformToTex.h"
#include "textures/mayastyle/UVWGenMayaPlace2dTexture.h"

namespace TUtils {

namespace {

constexpr bool joinList = true;

// Rows 1-4: the fluids; the voxel grid and the shapes are fluids to the
// descriptor, the placed fluid a float texture.
PluginClassDesc<TexMayaFluid> TexMayaFluidDesc(2010042501, "TexMayaFluid", {EXT_MAYA_FLUID_TEXTURE, EXT_TESK_PLUGIN},
                                               joinList);
PluginClassDesc<TexMayaFluidProcedural> TexMayaFluidProceduralDesc(2010042502, "TexMayaFluidProcedural",
                                                                   {EXT_MAYA_FLUID_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMayaFluidCombined> TexMayaFluidCombinedDesc(2010052401, "TexMayaFluidCombined",
                                                               {EXT_MAYA_FLUID_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMayaFluidTransformed> TexMayaFluidTransformedDesc(2010042503, "TexMayaFluidTransformed",
                                                                     {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Rows 5-9: the hair colours, and the samplers, which are textures only
// through their outputs.
PluginClassDesc<TexMayaHairColor> TexMayaHairColorDesc(2010021102, "TexMayaHairColor", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                       joinList);
PluginClassDesc<TexMayaHairIncandescence> TexMayaHairIncandescenceDesc(2010021103, "TexMayaHairIncandescence",
                                                                       {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMayaHairTransparency> TexMayaHairTransparencyDesc(2010021104, "TexMayaHairTransparency",
                                                                     {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexTeskFurSampler> TexTeskFurSamplerDesc(2010031001, "TexTeskFurSampler", {EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexHairSampler> TexHairSamplerDesc(2012011501, "TexHairSampler", {EXT_TESK_PLUGIN}, joinList);
// Rows 10-11: multiply-divide and gamma.
PluginClassDesc<MultiplyDivide> MultiplyDivideDesc(2006072902, "MayaMultiplyDivide", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                   joinList);
PluginClassDesc<Gamma> GammaDesc(2006072903, "MayaGamma", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 12-14: the matte material, the 2D placement and the projection; the
// material and the generator have descriptors of their own kinds.
PluginClassDesc<MayaMtlMatte> MayaMtlMatteDesc(2006113001, "MayaMtlMatte", {EXT_MATERIAL, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<UVWGenMayaPlace2dTexture> UVWGenMayaPlace2dTextureDesc(2008041904, "UVWGenMayaPlace2dTexture",
                                                                       {EXT_UVWGEN, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<MayaProjectionTex> MayaProjectionTexDesc(2008052101, "MayaProjectionTex",
                                                         {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 15-17: the colour-space and range nodes.
PluginClassDesc<TexRGBToHSV> TexRGBToHSVDesc(2008061301, "TexRGBToHSV", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexHSVToRGB> TexHSVToRGBDesc(2008061302, "TexHSVToRGB", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexSetRange> TexSetRangeDesc(2008082701, "TexSetRange", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 18-25: the vector, arithmetic, condition and adapter nodes; the
// float and transform ones have descriptors of the texture kind.
PluginClassDesc<TexVectorProduct> TexVectorProductDesc(2008082702, "TexVectorProduct", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                       joinList);
PluginClassDesc<TexVectorToColor> TexVectorToColorDesc(2008082703, "TexVectorToColor", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                       joinList);
PluginClassDesc<TexDistanceBetween> TexDistanceBetweenDesc(2008082801, "TexDistanceBetween",
                                                           {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexPlusMinusAverage> TexPlusMinusAverageDesc(2009021001, "TexPlusMinusAverage",
                                                             {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<FloatToTex> FloatToTexDesc(2009021002, "FloatToTex", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TransformToTex> TransformToTexDesc(2010021011, "TransformToTex", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                   joinList);
PluginClassDesc<TexCondition2> TexCondition2Desc(2009021201, "TexCondition2", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexUVWGenToTexture> TexUVWGenToTextureDesc(2009021202, "TexUVWGenToTexture",
                                                           {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 26: the contrast node.
PluginClassDesc<TexMayaContrast> TexMayaContrastDesc(2009022001, "TexMayaContrast", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                     joinList);
// Rows 27-29: the vertex colours.
PluginClassDesc<TexMeshVertexColor> TexMeshVertexColorDesc(2009022301, "TexMeshVertexColor",
                                                           {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexMeshVertexColorWithDefault> TexMeshVertexColorWithDefaultDesc(2009061101,
                                                                                 "TexMeshVertexColorWithDefault",
                                                                                 {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                                                 joinList);
PluginClassDesc<TexMeshVertexColorChannel> TexMeshVertexColorChannelDesc(2009052202, "TexMeshVertexColorChannel",
                                                                         {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 30-31: luminance, colour and alpha.
PluginClassDesc<TexLuminance> TexLuminanceDesc(2009052801, "TexLuminance", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexColorAndAlpha> TexColorAndAlphaDesc(2009101501, "TexColorAndAlpha", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                       joinList);
// Row 32: the stencil.
PluginClassDesc<TexStencil> TexStencilDesc(2009110901, "TexStencil", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 33: unit conversion.
PluginClassDesc<TexMayaConversion> TexMayaConversionDesc(2010041401, "TexMayaConversion",
                                                         {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 34: the direct vertex colour.
PluginClassDesc<TexVertexColorDirect> TexVertexColorDirectDesc(2010041702, "TexVertexColorDirect",
                                                               {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 35: the streak fade.
PluginClassDesc<MtlStreakFade> MtlStreakFadeDesc(2010052001, "MtlStreakFade", {EXT_MATERIAL, EXT_TESK_PLUGIN},
                                                 joinList);
// Row 36: temperature to colour.
PluginClassDesc<TexTemperatureToColor> TexTemperatureToColorDesc(2010101101, "TexTemperatureToColor",
                                                                 {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 37: the noise.
PluginClassDesc<TexNoiseMaya> TexNoiseMayaDesc(2011050401, "TexNoiseMaya", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Rows 38-39: the user attributes.
PluginClassDesc<TexUserColor> TexUserColorDesc(2011052501, "TexUserColor", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexUserScalar> TexUserScalarDesc(2011052601, "TexUserScalar", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 40: the particle texture.
PluginClassDesc<ParticleTexPlugin> ParticleTexPluginDesc(2011081901, "ParticleTex", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                         joinList);

// The walk stops where the caller's callback asks it to.
ListLibDesc libDesc("MayaTex", "Maya-specific shaders", ListLibDesc::stopWhenAsked);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
