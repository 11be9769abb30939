// tesk_MayaLightDirect: the Maya-style directional light.
#include "framework/PluginDescList.h"
#include "lights/mayadirect/MayaDirectLight.h"

namespace TUtils {
namespace {
// Registers the light under the type name that scenes use, listed for both interface ids;
// getLibDesc hands out the library's description.
PluginClassDesc<MayaDirectLight> mayaDirectDesc(2005030816, "MayaLightDirect", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("MayaLightDirect", "Maya Direct light plugin for Tesk");
}  // namespace
}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
