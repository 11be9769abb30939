// tesk_LightDome: the dome light.
#include "framework/PluginDescList.h"
#include "lights/dome/DomeLight.h"

namespace TUtils {
namespace {
// Scenes create the light by this class name.
PluginClassDesc<DomeLight> domeDesc(2006092800, "LightDome", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("LightDome", "Dome light plugin for Tesk");
}  // namespace
}  // namespace TUtils

// Answers a static object, so the caller must not free it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
