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
#include "textures/maxstyle/UVWGenObjectBBox.h"

namespace TUtils {

namespace {

constexpr bool joinList = true;

// Rows 37-34: the lights (LightOmniMax, LightSpotMax, LightDirectMax, LightAmbientMax) come here.
// Rows 33-14: not in the library yet.
PluginClassDesc<UVWGenObjectBBox> UVWGenObjectBBoxDesc(2007110302, "UVWGenObjectBBox", {EXT_TESK_PLUGIN}, joinList);
// Rows 12-1: not in the library yet.

ListLibDesc libDesc("ZazEvo", "3dsMax-specific shaders");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
