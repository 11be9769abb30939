// tesk_LightOmni: the omni and ambient lights.
#include "framework/PluginDescList.h"
#include "lights/plugins/AmbientLight.h"
#include "lights/plugins/OmniLight.h"

namespace TUtils {
namespace {
PluginClassDesc<OmniLight> omniDesc(2004102150, "LightOmni", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
PluginClassDesc<AmbientLight> ambientDesc(2005040516, "LightAmbient", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("LightOmni", "Omni and ambient lights");
}  // namespace
}  // namespace TUtils

// Returns the address of one static object, so repeated calls give the same description and the
// caller must not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
