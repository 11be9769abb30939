// tesk_LightRectangle: the rectangle light.
#include "framework/PluginDescList.h"
#include "lights/rectangle/RectangleLight.h"

namespace TUtils {
namespace {
PluginClassDesc<RectangleLight> rectangleDesc(2005110400, "LightRectangle",
                                              {EXT_LIGHT, EXT_TESK_PLUGIN, EXT_GEOM_GEN, EXT_TESKTOON_INTERFACE,
                                               EXT_RTLIGHT, EXT_INFINITE_GEOM_GEN},
                                              true);
ListLibDesc libDesc("LightRectangle", "Rectangle light plugin for Tesk");
}  // namespace
}  // namespace TUtils

// The returned descriptor is a namespace-scope object constructed when the library loads: callers
// share the one instance, must not delete it, and may not use its address after the library is
// unloaded.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
