#include "textures/framework/UVTexSampler.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

PluginInterface* UVTexSampler::getInterface(PluginInterfaceId id) {
  return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
}

Transform UVTexSampler::getLocalUVWTransform(const TeskContext& context, int) {
  // Offset the uvw itself: a map-channel generator of a texture inside the
  // baked one reads the same point as the bake.
  return Transform(Matrix(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0)), getUVWcoords(context, 0));
}

Vector UVTexSampler::getUVWcoords(const TeskContext& context, int) {
  const Vector& b = context.rayresult.bary;
  return Vector(1.0f - b.x, b.y, 0);
}

}  // namespace TUtils
