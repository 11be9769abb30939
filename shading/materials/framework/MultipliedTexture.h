// A shading input made of a base value, an optional texture and a texture
// multiplier m, evaluated at a shading point: the texture laid over the base
// with m as its opacity. The texture is not evaluated when it is absent or
// m is below 1e-12; while it is, the context's ray weight is scaled by m and
// restored exactly afterwards.
//   colour: m * max(rgb, 0) + (1 - m * clamp(alpha, 0, 1)) * base
//   float:  (1 - m) * base + m * max(value, 0)   (not clamped above)
// Threads: any render thread, with its own context.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;
class TextureInterface;
class TextureFloatInterface;

// Scales the context's ray weight per component for the life of the object
// and puts it back exactly: while a texture or a layer's BSDF is evaluated
// for a share of the path.
class ScaledRayWeight {
public:
  ScaledRayWeight(TeskContext& rc, const Color& k);
  ~ScaledRayWeight();
  ScaledRayWeight(const ScaledRayWeight&) = delete;
  ScaledRayWeight& operator=(const ScaledRayWeight&) = delete;

private:
  TeskContext& rc;
  const Color saved;
};

// Below this multiplier a texture is not evaluated.
inline constexpr float minTextureMultiplier = 1e-12f;

Color multipliedColor(TeskContext& rc, const Color& base, TextureInterface* texture, float mult);
// The colour rule without the clip of the texture's colour at 0:
// m * rgb + (1 - m * clamp(alpha, 0, 1)) * base.
Color multipliedColorUnclipped(TeskContext& rc, const Color& base, TextureInterface* texture, float mult);
float multipliedFloat(TeskContext& rc, float base, TextureFloatInterface* texture, float mult);

// The colour with each channel that is not finite made 0 (what a texture
// answers that is not finite counts as black).
Color finiteOrBlack(const Color& c);

// A colour laid over white by its alpha: rgb + (1 - clamp(alpha, 0, 1)),
// not clamped at 0 (a texture read without a multiplier).
Color overWhite(const AColor& c);

}  // namespace TUtils
