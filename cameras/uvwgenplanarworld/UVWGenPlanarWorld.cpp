#include "cameras/uvwgenplanarworld/UVWGenPlanarWorld.h"

#include "framework/DefaultTeskShadeInstance.h"
#include "framework/PluginDescList.h"
#include "framework/ReferencedSurface.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

Transform UVWGenPlanarWorld::computeUVWTransform(TeskContext& rc, bool* valid) {
  *valid = true;
  Transform t = Transform::identity();
  // The hit point: the base carries the uvw on to a shading point away from
  // it (a point inside a medium, say) through the matrix.
  Vector point = rc.rayresult.hitPoint.toVector();
  if (PluginBase* instance = rc.rayresult.shadeInstance) {
    // A reference position is already in world space, scene offset included.
    if (auto* ref = static_cast<ReferencedSurface*>(instance->getInterface(EXT_REFERENCED_SURFACE))) {
      t.offs = ref->getReferencePoint(rc);
      return t;
    }
    if (auto* base = static_cast<DefaultTeskShadeInstance*>(instance->getInterface(EXT_DEFAULT_SHADE_INSTANCE)))
      point = base->getBasePoint(rc, 1);
  }
  // The render works relative to the scene offset; the texture sees the
  // point where it really is.
  if (rc.renderer) {
    const TracePoint& o = rc.renderer->getFrameData().pointOffset;
    point += o.toVector();
  }
  t.offs = point;
  return t;
}

namespace {
PluginClassDesc<UVWGenPlanarWorld> planarWorldDesc(2004110501, "UVWGenPlanarWorld", {EXT_UVWGEN, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("UVWGenPlanarWorld", "Planar world UVWGen plugin for Tesk", &planarWorldDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
