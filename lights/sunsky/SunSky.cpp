// tesk_sunsky: the sun light and the sky texture over one daylight model.
#include "framework/PluginDescList.h"
#include "lights/sunsky/SunLight.h"
#include "lights/sunsky/TexSky.h"

namespace TUtils {
namespace {
// Each descriptor goes to the front of the library's list: the sky is listed first.
PluginClassDesc<SunLight> sunDesc(2006030100, "SunLight", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
PluginClassDesc<TexSky> skyDesc(200603080, "TexSky", {EXT_TEXTURE, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("SunSky", "Tesk Sun and Sky plugins");
}  // namespace
}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
