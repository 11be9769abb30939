/*
 * Makes a texture answer at a chosen (u, v) by swapping a stack-allocated shade data into the
 * context around one getTexColor call.
 */
#include "shading/materials/mtlglsl/TextureSampler.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

namespace TUtils::mtlglsl {

PluginInterface* TextureSampler::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  return previous ? previous->getInterface(id) : nullptr;
}

AColor evaluateTextureAt(TextureInterface& texture, TeskContext& rc, float u, float v) {
  TextureSampler sampler(u, v, rc.rayresult.shadeData);
  TeskShadeData* const savedData = rc.rayresult.shadeData;
  const int savedStamp = rc.shadeStamp;
  rc.rayresult.shadeData = &sampler;
  // A new stamp: per-point caches of the textures must not answer the hit's uvw.
  rc.shadeStamp = rc.newShadeStamp();
  const AColor c = texture.getTexColor(rc);
  // The sampler dies with this call, so the old pointer must be back before returning or the
  // context would keep a dangling one.
  rc.rayresult.shadeData = savedData;
  rc.shadeStamp = savedStamp;
  return c;
}

}  // namespace TUtils::mtlglsl
