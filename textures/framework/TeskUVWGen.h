// The plug-in base of every UVW generator: a TeskPlugin (the object, its
// EXT_TESK_PLUGIN part with the parameter list) followed by the
// EXT_UVWGEN part. getInterface answers EXT_TESK_PLUGIN and the generator
// part (for the identifier that colour textures answer with their texture
// part: the object asked tells them apart), then the attached interfaces.
// The uvw operations are the derived class's and run on the render threads
// at once.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>

namespace TUtils {

// The uvw extent of a pixel through a uvw derivative matrix m: per uvw
// component, the spread of 0 and the pixel's two steps dx and dy in uvw.
inline Vector uvwFootprint(const Matrix& m, const Vector& dx, const Vector& dy) {
  const Vector a = m * dx, b = m * dy;
  Vector f;
  for (int k = 0; k < 3; k++) f[k] = std::max({0.0f, a[k], b[k]}) - std::min({0.0f, a[k], b[k]});
  return f;
}

class TeskUVWGen : public TeskPlugin, public UVWGenInterface {
public:
  explicit TeskUVWGen(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_UVWGEN) return static_cast<UVWGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils
