// The surface properties a wrapper material embeds: a TeskSurfaceProperties
// object with its two parts, DefaultTeskSurfaceProperties (the GI, caustics,
// alpha and matte options the core and the matte shading read) and
// DefaultTeskSurfaceProperties2 (render elements). The wrapper's parameters
// are cached straight into the parts' records; the wrapper puts this object
// into the shading context of every hit it shades.
//
// Threads: the records are written while nothing shades (parameter caching,
// frameBegin) and read by every render thread.
#pragma once
#include "platform/core/TeskSurfaceProperties.h"

namespace TUtils {

class WrapperParams : public TeskSurfaceProperties {
public:
  WrapperParams() : surface(this), surface2(this) {}
  WrapperParams(const WrapperParams&) = delete;
  WrapperParams& operator=(const WrapperParams&) = delete;

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_DEFAULT_SURFACE_PROPERTIES) return &surface;
    if (id == EXT_DEFAULT_SURFACE_PROPERTIES_2) return &surface2;
    return TeskSurfaceProperties::getInterface(id);
  }
  SurfacePropertiesRecord& record() { return surface.properties; }
  const SurfacePropertiesRecord& record() const { return surface.properties; }

  DefaultTeskSurfaceProperties surface;
  DefaultTeskSurfaceProperties2 surface2;
};

}  // namespace TUtils
