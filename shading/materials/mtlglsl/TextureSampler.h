// TextureSampler: a short-lived shade data that makes any colour texture
// evaluate at a given (u, v): it answers EXT_MAPPED_SURFACE itself (every
// map channel's uvw is (u, v, 0), with a zero local matrix, so footprints
// and derivatives vanish) and forwards every other role to the shade data
// the point had before. evaluateTextureAt installs one in the context for a
// single getTexColor under a fresh shading stamp, then restores both.
//
// Lives on the caller's stack for one lookup; touches only the calling
// thread's context.
#pragma once
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TextureInterface;

namespace mtlglsl {

class TextureSampler : public TeskShadeData, public MappedSurface {
public:
  TextureSampler(float u, float v, TeskShadeData* previous) : u(u), v(v), previous(previous) {}

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return this; }
  Transform getLocalUVWTransform(const TeskContext&, int) override { return {Matrix::zero(), Vector(u, v, 0)}; }

  float u, v;
  TeskShadeData* previous;  // may be null
};

// The texture's colour at (u, v) of the context's point.
AColor evaluateTextureAt(TextureInterface& texture, TeskContext& rc, float u, float v);

}  // namespace mtlglsl

}  // namespace TUtils
