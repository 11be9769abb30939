// EXT_MAPPED_SURFACE: the uvw placement of a surface at a hit, per map channel.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Matrix.h"

namespace TUtils {

class TeskContext;

class MappedSurface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MAPPED_SURFACE; }
  const char* getName() override { return "EXT_MAPPED_SURFACE"; }
  // Maps object space around the hit to uvw space; the offset is the hit's uvw.
  virtual Transform getLocalUVWTransform(const TeskContext& context, int channel) = 0;
  virtual Vector getUVWcoords(const TeskContext& context, int channel) {
    return getLocalUVWTransform(context, channel).offs;
  }
  virtual float getChannelScalar(const TeskContext& context, int channel) { return 0.0f; }
  // Whether the surface has map channel `channel` (a surface that lacks it
  // answers the identity placement for it). Surfaces of one placement have
  // every channel.
  virtual bool hasMapChannel(const TeskContext& context, int channel) { return true; }
};

}  // namespace TUtils
