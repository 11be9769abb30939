// tesk_LightIES: the IES lights.
#include "framework/PluginDescList.h"
#include "lights/ies/IESLight.h"

namespace TUtils {
namespace {
// The culling and real-time interfaces are not listed here: getInterface answers them on request,
// and culling depends on the loaded profile.
PluginClassDesc<IESLight> iesDesc(2007040501, "LightIES", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
PluginClassDesc<IESLightMax> iesMaxDesc(2009052201, "LightIESMax", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("IES lights", "IES lights for Tesk");
}  // namespace
}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
