// The library's descriptors. Each joins the front of the library's list as
// it is made, so the library offers BRDFSSS2Complex before BRDFSSS2.
#include "framework/PluginDescList.h"
#include "shading/materials/brdfsss2/BRDFSSS2.h"
#include "shading/materials/brdfsss2/BRDFSSS2Complex.h"

namespace TUtils {

namespace {

PluginClassDesc<BRDFSSS2> sss2Desc(2008100201, "BRDFSSS2", {EXT_BSDF, EXT_TESK_PLUGIN}, true);
PluginClassDesc<BRDFSSS2Complex> sss2ComplexDesc(2009061901, "BRDFSSS2Complex", {EXT_BSDF, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("BRDFSSS Plug-ins", "BRDFSSS2 and BRDFSSS2Complex plug-ins.", ListLibDesc::stopWhenAsked);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
