// The mapped surface a light puts into the shading context while it
// evaluates its own textures (colour, shadow colour, intensity, shadow
// radius), so that they are projected in the light's own space: the
// surface's shade-data part stands in the context's shade-data slot, where
// textures ask for EXT_MAPPED_SURFACE, and answers that and nothing else.
// LightSurfaceScope installs one for its own lifetime and then restores the
// slot as it found it.
//
// Ownership: both live on the calling thread's stack for one light call.
#pragma once
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

class LightSurface : public TeskShadeData, public MappedSurface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
};

class LightSurfaceScope {
public:
  LightSurfaceScope(TeskContext& rc, LightSurface& surface) : rc(rc), saved(rc.rayresult.shadeData) {
    rc.rayresult.shadeData = &surface;
  }
  ~LightSurfaceScope() { rc.rayresult.shadeData = saved; }
  LightSurfaceScope(const LightSurfaceScope&) = delete;
  LightSurfaceScope& operator=(const LightSurfaceScope&) = delete;

private:
  TeskContext& rc;
  TeskShadeData* saved;
};

}  // namespace TUtils
