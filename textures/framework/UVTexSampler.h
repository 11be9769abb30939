// UVTexSampler: the shade data of the hits a mapped texture's bake looks
// up: its mapped surface answers, from the hit's barycentric weights b0 and
// b1, the uvw (1 - b0, b1, 0), so a bake that sets b0 = 1 - u and b1 = v
// reads the texture at (u, v, 0); its channel transform has that uvw as
// offset. The transform and scales given to the
// constructor are kept; the surface operations do not use them.
//
// Owned by the bake that makes it; used on that one thread.
#pragma once
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"

namespace TUtils {

class UVTexSampler : public TeskShadeData, public MappedSurface {
public:
  UVTexSampler(const Transform& transform, float scaleU, float scaleV)
      : transform(transform), scaleU(scaleU), scaleV(scaleV) {}
  // EXT_MAPPED_SURFACE and nothing else.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }

  // A zero matrix with the uvw as offset.
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;
  // (1 - b0, b1, 0).
  Vector getUVWcoords(const TeskContext& context, int channel) override;
  float getChannelScalar(const TeskContext& context, int channel) override { return 0.0f; }

  Transform transform;
  float scaleU, scaleV;
};

}  // namespace TUtils
