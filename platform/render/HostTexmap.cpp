/*
 * Presents a texture map of the host as a texture plug-in: each lookup turns the render context
 * into a host shade context, lets the host's map evaluate itself there and copies the colour over.
 */
#include "platform/render/HostTexmap.h"

#include "framework/PluginDescList.h"
#include "platform/host/sdk/Texmap.h"

#include <limits>

namespace TUtils {

HostTexmap::HostTexmap(TeskPluginDesc* desc) : HostSceneObject(desc, TEXMAP_CLASS_ID) {}

PluginInterface* HostTexmap::getInterface(PluginInterfaceId id) {
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  return TeskPlugin::getInterface(id);
}

AColor HostTexmap::getTexColor(TeskContext& rc) {
  if (!object) return AColor(0, 0, 0, 1);
  TeskShadeContext sc = shadeContext(rc);
  const ::AColor c = static_cast<Texmap*>(object)->EvalColor(sc);
  return AColor(c.r, c.g, c.b, c.a);
}

// The host's map is not asked for its range, so the widest finite one is reported.
void HostTexmap::getTexColorBounds(AColor& lo, AColor& hi) {
  const float big = std::numeric_limits<float>::max();
  lo = AColor(-big, -big, -big, -big);
  hi = AColor(big, big, big, big);
}

PluginDesc* hostTexmapDesc() {
  static PluginClassDesc<HostTexmap> desc(2026121901, "HostTexmap", {EXT_TESK_PLUGIN, EXT_TEXTURE});
  return &desc;
}

}  // namespace TUtils
