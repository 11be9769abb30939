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
#include "textures/xsistyle/TexSurfIncidence.h"
#include "textures/xsistyle/TexXSIBitmap.h"
#include "textures/xsistyle/TexXSIFalloff.h"
#include "textures/xsistyle/TexXSINormalMap.h"
#include "textures/xsistyle/TexXSIWeightmapLookup.h"
#include "textures/xsistyle/texFabric.h"
#include "textures/xsistyle/texRock.h"
#include "textures/xsistyle/texSnow.h"
#include "textures/xsistyle/texWood.h"
#include "textures/xsistyle/xsiUVWGenChannel.h"
#include "textures/xsistyle/xsiUVWGenEnvironment.h"

namespace TUtils {

namespace {

constexpr bool joinList = true;

// Row 1: the map-channel generator.
PluginClassDesc<xsiUVWGenChannel> xsiUVWGenChannelDesc(2009041481, "xsiUVWGenChannel", {EXT_UVWGEN, EXT_TESK_PLUGIN},
                                                       joinList);
// Row 4: the environment generator.
PluginClassDesc<xsiUVWGenEnvironment> xsiUVWGenEnvironmentDesc(2009061543, "xsiUVWGenEnvironment",
                                                               {EXT_UVWGEN, EXT_TESK_PLUGIN}, joinList);
// Row 7: the granular rock.
PluginClassDesc<texRock> texRockDesc(2008010401, "TexXSIRock", {EXT_TESK_PLUGIN}, joinList);
// Row 8: the surface incidence.
PluginClassDesc<TexSurfIncidence> texSurfIncidenceDesc(2008020819, "TexSurfIncidence",
                                                       {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN}, joinList);
// Row 10: the wood.
PluginClassDesc<texWood> texWoodDesc(2007121400, "TexXSIWood", {EXT_TESK_PLUGIN}, joinList);
// Row 12: the image clip.
PluginClassDesc<TexXSIBitmap> texXSIBitmapDesc(2008013019, "TexXSIBitmap", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
// Row 19: the woven fabric.
PluginClassDesc<texFabric> texFabricDesc(2008061601, "TexXSIFabric", {EXT_TESK_PLUGIN}, joinList);
// Row 31: the falloff.
PluginClassDesc<TexXSIFalloff> texXSIFalloffDesc(2008041801, "TexXSIFalloff", {EXT_TESK_PLUGIN}, joinList);
// Row 32: the snow.
PluginClassDesc<texSnow> texSnowDesc(2008102300, "TexXSISnow", {EXT_TESK_PLUGIN}, joinList);

// Row 33: the normal map.
PluginClassDesc<TexXSINormalMap> texXSINormalMapDesc(2008121932, "TexXSINormalMap", {EXT_TESK_PLUGIN}, joinList);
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
