// tesk_TexXSI: the Softimage XSI-style textures and UVW generators behind
// one library descriptor.
//
// The library hands its descriptors out in the reverse order of its class
// table (the last row, TexXSIVertexColorLookup, first; the first row,
// xsiUVWGenChannel, last), whatever order the linker runs the static
// initialisers of other files in: every descriptor is defined here, in this
// one file, where definition order is construction order, and each new
// descriptor joins the front of the list. So the descriptors are defined
// in the table's order, row 1 first; a class added to the library gets its
// line at its row's place. The walk stops after the first callback that
// answers 0.
#include "framework/PluginDescList.h"
#include "textures/xsistyle/TexBillboardParticle.h"
#include "textures/xsistyle/TexColor2Scalar.h"
#include "textures/xsistyle/TexColor8Mix.h"
#include "textures/xsistyle/TexColorMathBasic.h"
#include "textures/xsistyle/TexColorSwitch.h"
#include "textures/xsistyle/TexDisplacacementRestrict.h"
#include "textures/xsistyle/TexHairRootSampler.h"
#include "textures/xsistyle/TexInterpLinear.h"
#include "textures/xsistyle/TexParticleShape.h"
#include "textures/xsistyle/TexScalarMathBasic.h"
#include "textures/xsistyle/TexSurfIncidence.h"
#include "textures/xsistyle/TexXSIBitmap.h"
#include "textures/xsistyle/TexXSIColorBalance.h"
#include "textures/xsistyle/TexXSIColorCorrection.h"
#include "textures/xsistyle/TexXSIColorMix.h"
#include "textures/xsistyle/TexXSIFalloff.h"
#include "textures/xsistyle/TexXSIGradient.h"
#include "textures/xsistyle/TexXSIHLSAdjust.h"
#include "textures/xsistyle/TexXSIIntensity.h"
#include "textures/xsistyle/TexXSILayered.h"
#include "textures/xsistyle/TexXSIMulti.h"
#include "textures/xsistyle/TexXSINormalMap.h"
#include "textures/xsistyle/TexXSIRGBAKeyer.h"
#include "textures/xsistyle/TexXSIScalar2Color.h"
#include "textures/xsistyle/TexXSIScalarInvert.h"
#include "textures/xsistyle/TexXSIWeightmapLookup.h"
#include "textures/xsistyle/texCell.h"
#include "textures/xsistyle/texFabric.h"
#include "textures/xsistyle/texFlagstone.h"
#include "textures/xsistyle/texRenderHair.h"
#include "textures/xsistyle/texRipple.h"
#include "textures/xsistyle/texRock.h"
#include "textures/xsistyle/texSnow.h"
#include "textures/xsistyle/texVein.h"
#include "textures/xsistyle/texWood.h"
#include "textures/xsistyle/texXSIColor2Alpha.h"
#include "textures/xsistyle/texXSIColor2Vector.h"
#include "textures/xsistyle/volumeXSIMulti.h"
#include "textures/xsistyle/xsiUVWGenChannel.h"
#include "textures/xsistyle/xsiUVWGenEnvironment.h"

namespace TUtils {

namespace {

constexpr bool joinList = true;

// Row 1: the map-channel generator.
PluginClassDesc<xsiUVWGenChannel> xsiUVWGenChannelDesc(2009041481, "xsiUVWGenChannel", {EXT_UVWGEN, EXT_TESK_PLUGIN},
                                                       joinList);
// Row 2: the cells.
PluginClassDesc<texCell> texCellDesc(2008010300, "TexXSICell", {EXT_TESK_PLUGIN}, joinList);
// Row 3: the seven-layer colour mix.
PluginClassDesc<TexColor8Mix> TexColor8MixDesc(2007112600, "TexColor8Mix", {EXT_TESK_PLUGIN}, joinList);
// Row 4: the environment generator.
PluginClassDesc<xsiUVWGenEnvironment> xsiUVWGenEnvironmentDesc(2009061543, "xsiUVWGenEnvironment",
                                                               {EXT_UVWGEN, EXT_TESK_PLUGIN}, joinList);
// Rows 5 and 6: the hair root samplers.
PluginClassDesc<TexHairRootSampler> TexHairRootSamplerDesc(2011161101, "TexHairRootSampler",
                                                           {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexScalarHairRootSampler> TexScalarHairRootSamplerDesc(2011241156, "TexScalarHairRootSampler",
                                                                       {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 7: the granular rock.
PluginClassDesc<texRock> texRockDesc(2008010401, "TexXSIRock", {EXT_TESK_PLUGIN}, joinList);
// Row 8: the surface incidence.
PluginClassDesc<TexSurfIncidence> texSurfIncidenceDesc(2008020819, "TexSurfIncidence",
                                                       {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 9: the volume per material.
PluginClassDesc<volumeXSIMulti> volumeXSIMultiDesc(2009042405, "volumeXSIMulti", {EXT_VOLUMETRIC, EXT_TESK_PLUGIN},
                                                   joinList);
// Row 10: the wood.
PluginClassDesc<texWood> texWoodDesc(2007121400, "TexXSIWood", {EXT_TESK_PLUGIN}, joinList);
// Row 11: the gradient.
PluginClassDesc<TexXSIGradient> TexXSIGradientDesc(2007102219, "TexXSIGradient", {EXT_TESK_PLUGIN}, joinList);
// Row 12: the image clip.
PluginClassDesc<TexXSIBitmap> texXSIBitmapDesc(2008013019, "TexXSIBitmap", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 13: the layer compositor.
PluginClassDesc<TexXSILayered> TexXSILayeredDesc(2008040248, "TexXSILayered", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 14: the scalar arithmetic.
PluginClassDesc<TexScalarMathBasic> TexScalarMathBasicDesc(2008030757, "TexScalarMathBasic", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 15: the colour arithmetic.
PluginClassDesc<TexColorMathBasic> TexColorMathBasicDesc(2011100850, "TexColorMathBasic", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 16: the range remapper.
PluginClassDesc<TexInterpLinear> TexInterpLinearDesc(2008033150, "TexInterpLinear", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 17: the displacement clip.
PluginClassDesc<TexDisplacacementRestrict> TexDisplacacementRestrictDesc(2008052854, "TexDisplacacementRestrict", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 18: the veins.
PluginClassDesc<texVein> texVeinDesc(2008052701, "TexXSIVein", {EXT_TESK_PLUGIN}, joinList);
// Row 19: the woven fabric.
PluginClassDesc<texFabric> texFabricDesc(2008061601, "TexXSIFabric", {EXT_TESK_PLUGIN}, joinList);
// Row 20: the particle sprites' shapes.
PluginClassDesc<TexParticleShape> TexParticleShapeDesc(2008111407, "TexParticleShape", {EXT_TESK_PLUGIN}, joinList);
// Row 21: the colour correction.
PluginClassDesc<TexXSIColorCorrection> TexXSIColorCorrectionDesc(2008112750, "TexXSIColorCorrection", {EXT_TESK_PLUGIN}, joinList);
// Row 22: the billboard particles' stand-in.
PluginClassDesc<TexBillboardParticle> TexBillboardParticleDesc(2008111056, "TexBillboardParticle", {EXT_TESK_PLUGIN}, joinList);
// Row 23: a colour as a scalar.
PluginClassDesc<TexColor2Scalar> TexColor2ScalarDesc(2008090815, "TexColor2Scalar", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 24: a scalar or colour as a colour.
PluginClassDesc<TexXSIScalar2Color> TexXSIScalar2ColorDesc(2008021428, "TexXSIScalar2Color", {EXT_TESK_PLUGIN}, joinList);
// Row 25: a colour's alpha as a colour.
PluginClassDesc<texXSIColor2Alpha> texXSIColor2AlphaDesc(2009040833, "texXSIColor2Alpha", {EXT_TESK_PLUGIN}, joinList);
// Row 26: a colour as a vector.
PluginClassDesc<texXSIColor2Vector> texXSIColor2VectorDesc(2009082112, "texXSIColor2Vector", {EXT_TESK_PLUGIN}, joinList);
// Row 27: the ripple.
PluginClassDesc<texRipple> texRippleDesc(2008060601, "TexXSIRipple", {EXT_TESK_PLUGIN}, joinList);
// Row 28: the colour switch.
PluginClassDesc<TexColorSwitch> TexColorSwitchDesc(2010120758, "TexColorSwitch", {EXT_TESK_PLUGIN}, joinList);
// Row 29: the colour mix.
PluginClassDesc<TexXSIColorMix> TexXSIColorMixDesc(2008072550, "TexXSIColorMix", {EXT_TESK_PLUGIN}, joinList);
// Row 30: the flagstones.
PluginClassDesc<texFlagstone> texFlagstoneDesc(2008053001, "TexXSIFlagstone", {EXT_TESK_PLUGIN}, joinList);
// Row 31: the falloff.
PluginClassDesc<TexXSIFalloff> texXSIFalloffDesc(2008041801, "TexXSIFalloff", {EXT_TESK_PLUGIN}, joinList);
// Row 32: the snow.
PluginClassDesc<texSnow> texSnowDesc(2008102300, "TexXSISnow", {EXT_TESK_PLUGIN}, joinList);
// Row 33: the normal map.
PluginClassDesc<TexXSINormalMap> texXSINormalMapDesc(2008121932, "TexXSINormalMap", {EXT_TESK_PLUGIN}, joinList);
// Row 34: the intensity.
PluginClassDesc<TexXSIIntensity> TexXSIIntensityDesc(2008041244, "TexXSIIntensity", {EXT_TESK_PLUGIN}, joinList);
// Row 35: the hue sectors' adjustment.
PluginClassDesc<TexXSIHLSAdjust> TexXSIHLSAdjustDesc(2011011715, "TexXSIHLSAdjust", {EXT_TESK_PLUGIN}, joinList);
// Row 36: the keyer.
PluginClassDesc<TexXSIRGBAKeyer> TexXSIRGBAKeyerDesc(2011011714, "TexXSIRGBAKeyer", {EXT_TESK_PLUGIN}, joinList);
// Row 37: the colour balance.
PluginClassDesc<TexXSIColorBalance> TexXSIColorBalanceDesc(2010012455, "TexXSIColorBalance", {EXT_TESK_PLUGIN}, joinList);
// Row 38: the scalar inversion.
PluginClassDesc<TexXSIScalarInvert> TexXSIScalarInvertDesc(2011012653, "TexXSIScalarInvert", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 39: the float per material.
PluginClassDesc<TexXSIMulti> TexXSIMultiDesc(2008110452, "TexXSIMulti", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 40: the hair's root-to-tip colour.
PluginClassDesc<texRenderHair> texRenderHairDesc(2010112936, "texRenderHair", {EXT_TESK_PLUGIN}, joinList);
// Rows 41 to 43: the map-channel look-ups.
PluginClassDesc<TexXSIWeightmapLookup> texXSIWeightmapLookupDesc(2011020811, "TexXSIWeightmapLookup",
                                                                 {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexXSIWeightmapColorLookup> texXSIWeightmapColorLookupDesc(2011050811, "TexXSIWeightmapColorLookup",
                                                                           {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexXSIVertexColorLookup> texXSIVertexColorLookupDesc(2011102718, "TexXSIVertexColorLookup",
                                                                     {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);

ListLibDesc libDesc("XSITex", "Softimage XSI - specific shaders", ListLibDesc::stopWhenAsked);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
