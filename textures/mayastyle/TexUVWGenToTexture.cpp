#include "textures/mayastyle/TexUVWGenToTexture.h"

#include "textures/framework/ColorBounds.h"
#include "platform/core/TeskInputGuard.h"

namespace TUtils {

void TexUVWGenToTexture::declareParams(ParamBlock<TexUVWGenToTexture> p) {
  p.Plugin("input", EXT_UVWGEN).bind(&TexUVWGenToTexture::input);
}

void TexUVWGenToTexture::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Colour textures answer the generators' identifier too; only a part
  // named as a generator is one.
  generator = guardedUVWGenOf(static_cast<TeskPlugin*>(this), "input", input);
}

AColor TexUVWGenToTexture::getTexColor(TeskContext& rc) {
  if (!generator) return noCoordinates;
  bool valid = true;
  const Vector uvw = generator->getUVW(rc, &valid);
  return valid ? AColor(uvw.x, uvw.y, uvw.z, 1) : noCoordinates;
}

void TexUVWGenToTexture::getTexColorBounds(AColor& lo, AColor& hi) { setUnboundedColorBounds(lo, hi); }

}  // namespace TUtils
