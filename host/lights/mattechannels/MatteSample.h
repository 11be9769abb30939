// What the mattes of mattechannels2011 read of a shaded camera sample: the
// hit's material id, the object id and render id of the instance hit, and
// whether the surface is matte. The instance is the hit's shade data's
// per-object part (DefaultTeskShadeData); a sample that hit no surface has
// none. Inline and read-only: called per sample from every render thread.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskSurfaceProperties.h"

namespace TUtils {

// Bit 3 of a context's ray flags also marks a matte sample for the elements.
constexpr unsigned matteRayFlag = 0x8;

inline DefaultTeskShadeData* hitInstanceOf(const TeskContext& rc) {
  TeskShadeData* sd = (rc.hitFlags & hitFlagSurface) ? rc.rayresult.shadeData : nullptr;
  return sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
}

// The object (G-buffer) id of the instance hit; 0 without one.
inline int hitObjectId(const TeskContext& rc) {
  DefaultTeskShadeData* d = hitInstanceOf(rc);
  return d ? d->getObjectID() : 0;
}

// The render id of the instance hit; -1 without one.
inline int hitRenderId(const TeskContext& rc) {
  DefaultTeskShadeData* d = hitInstanceOf(rc);
  return d ? d->getInstanceID() : -1;
}

// The hit's material id (the surface's, through its shade data); 0 without one.
inline int hitMaterialId(const TeskContext& rc) {
  TeskShadeData* sd = (rc.hitFlags & hitFlagSurface) ? rc.rayresult.shadeData : nullptr;
  auto* info = sd ? static_cast<SurfaceInfoInterface*>(sd->getInterface(EXT_SURFACE_INFO)) : nullptr;
  return info ? info->getMaterialID(rc) : 0;
}

// Whether the context's surface-properties object says the surface is matte.
inline bool mattePropertiesSet(const TeskContext& rc) {
  DefaultTeskSurfaceProperties* p = surfacePropertiesOf(rc.surfaceProperties);
  return p && p->properties.matteSurface != 0;
}

}  // namespace TUtils
