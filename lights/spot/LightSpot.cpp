// tesk_LightSpot: the spot light.
#include "framework/PluginDescList.h"
#include "lights/spot/SpotLight.h"

namespace TUtils {
namespace {
PluginClassDesc<SpotLight> spotDesc(2005040411, "LightSpot", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("LightSpot", "Spot light plugin for Tesk");
}  // namespace
}  // namespace TUtils

// Hands out the address of a static object, valid while the library stays loaded; the caller must
// not free it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
