// tesk_LightMesh: the mesh light.
#include "framework/PluginDescList.h"
#include "lights/mesh/MeshLight.h"

namespace TUtils {
namespace {
PluginClassDesc<MeshLight> meshLightDesc(2009040601, "LightMesh", {EXT_LIGHT, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("LightMesh", "Mesh light plugin for Tesk");
}  // namespace
}  // namespace TUtils

// The caller gets the address of an object with static storage, so it must not delete what it
// receives.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
