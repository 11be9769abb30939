// The library tesk_VolumeEnvironmentFog: its descriptor and its classes'.
// Each class descriptor joins the library's list at its head as it is
// constructed, so the one defined last here is enumerated first: the gizmo's
// stays last.
#include "framework/PluginDescList.h"
#include "volumes/envfog/EnvFogMeshGizmo.h"
#include "volumes/envfog/EnvironmentFog.h"

namespace TeskEnvFog {
namespace {

ListLibDesc libDesc("EnvironmentFog", "Environment plugin for Tesk", ListLibDesc::stopWhenAsked);
PluginClassDesc<EnvironmentFog> fogDesc(2010030101, "EnvironmentFog", {EXT_VOLUMETRIC, EXT_TESK_PLUGIN}, true);
PluginClassDesc<EnvFogMeshGizmo> gizmoDesc(2010030102, "EnvFogMeshGizmo", {EXT_ENVFOG_GIZMO, EXT_TESK_PLUGIN}, true);

}  // namespace
}  // namespace TeskEnvFog

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TeskEnvFog::libDesc; }
