// The shade data of one displacement-map sample: every map channel answers
// the uvw (u, v, 0), with the identity matrix as its placement, so that a
// texture evaluated away from any hit reads the sample's coordinates. Lives
// on the sampling thread's stack for one sample.
#pragma once
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"

namespace TUtils {

class SimpleMappedSurface : public TeskShadeData, public MappedSurface {
public:
  SimpleMappedSurface(float u, float v) : u(u), v(v) {}
  // EXT_MAPPED_SURFACE and nothing else.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  Transform getLocalUVWTransform(const TeskContext&, int) override {
    return Transform(Matrix::identity(), Vector(u, v, 0));
  }
  Vector getUVWcoords(const TeskContext&, int) override { return Vector(u, v, 0); }

  float u, v;
};

}  // namespace TUtils
