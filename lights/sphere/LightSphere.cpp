// tesk_LightSphere: the sphere light.
#include "framework/PluginDescList.h"
#include "lights/sphere/SphereLight.h"

namespace TUtils {
namespace {
PluginClassDesc<SphereLight> sphereDesc(2006092700, "LightSphere",
                                        {EXT_LIGHT, EXT_TESK_PLUGIN, EXT_GEOM_GEN, EXT_RTLIGHT, EXT_INFINITE_GEOM_GEN},
                                        true);
ListLibDesc libDesc("LightSphere", "Sphere light plugin for Tesk");
}  // namespace
}  // namespace TUtils

// The returned descriptor is a static object of this library: the caller must not delete it, and
// the pointer is valid only while the library stays loaded.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
