/*
 * Answers the core's colour and float texture calls by evaluating the host map on a shade context
 * built anew for each call. The base class supplies the map and must have prepared it before
 * shading starts.
 */
#include "platform/renderer/HostTexmap.h"

#include "framework/PluginDescList.h"
#include "platform/host/sdk/Texmap.h"

#include <limits>

namespace TUtils {

HostTexmap::HostTexmap(TeskPluginDesc* desc) : HostSceneObject(desc, TEXMAP_CLASS_ID) {}

PluginInterface* HostTexmap::getInterface(PluginInterfaceId id) {
  // The cast selects the base whose address the caller receives; the two texture interfaces are
  // separate subobjects of this class.
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
  return TeskPlugin::getInterface(id);
}

AColor HostTexmap::getTexColor(TeskContext& rc) {
  // With no map prepared the colour is black with alpha 1, and the float look-up gives 0.
  if (!object) return AColor(0, 0, 0, 1);
  TeskShadeContext sc = shadeContext(rc);
  const ::AColor c = static_cast<Texmap*>(object)->EvalColor(sc);
  return AColor(c.r, c.g, c.b, c.a);
}

namespace {
const float unbounded = std::numeric_limits<float>::max();
}  // namespace

void HostTexmap::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(-unbounded, -unbounded, -unbounded, -unbounded);
  hi = AColor(unbounded, unbounded, unbounded, unbounded);
}

float HostTexmap::getTexFloat(TeskContext& rc) {
  if (!object) return 0.0f;
  TeskShadeContext sc = shadeContext(rc);
  return static_cast<Texmap*>(object)->EvalMono(sc);
}

void HostTexmap::getTexFloatBounds(float& lo, float& hi) {
  lo = -unbounded;
  hi = unbounded;
}

PluginDesc* hostTexmapDesc() {
  static PluginClassDesc<HostTexmap> desc(2026121901, "HostTexmap", {EXT_TESK_PLUGIN, EXT_TEXTURE, EXT_TEXTURE_FLOAT});
  return &desc;
}

}  // namespace TUtils
