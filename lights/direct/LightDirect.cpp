// tesk_LightDirect: the direct light.
#include "framework/PluginDescList.h"
#include "lights/direct/DirectLight.h"

namespace TUtils {
namespace {
PluginClassDesc<DirectLight> directDesc(2004102100, "LightDirect", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("LightDirect", "Direct light plugin for Tesk");
}  // namespace
}  // namespace TUtils

// The descriptor has static storage in this library, so callers must not delete it or use it after
// unloading.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
