/*
 * Runs a host material at a hit and copies its output into the hit's material result. The shade
 * context is built afresh from the caller's context on each call, so shade keeps no state of its
 * own between hits.
 */
#include "platform/renderer/HostMtl.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/Mtl.h"

namespace TUtils {

HostMtl::HostMtl(TeskPluginDesc* desc) : HostSceneObject(desc, MATERIAL_CLASS_ID) {}

PluginInterface* HostMtl::getInterface(PluginInterfaceId id) {
  if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void HostMtl::shade(TeskContext& rc, Shadeable&) {
  // Without a host object the hit's result is left as it was.
  if (!object) return;
  TeskShadeContext sc = shadeContext(rc);
  static_cast<Mtl*>(object)->Shade(sc);
  ShadeResult& r = rc.mtlresult;
  r.color = Color(sc.out.c.r, sc.out.c.g, sc.out.c.b);
  r.transparency = Color(sc.out.t.r, sc.out.t.g, sc.out.t.b);
  // Opacity is the complement per channel: a transparency of 0.25 gives an alpha of 0.75.
  r.alpha = Color(1.0f) - r.transparency;
  r.alphaTransparency = r.transparency;
}

PluginDesc* hostMtlDesc() {
  static PluginClassDesc<HostMtl> desc(2026121902, "HostMtl", {EXT_TESK_PLUGIN, EXT_MATERIAL});
  return &desc;
}

}  // namespace TUtils
