// TexXSIFalloff: a front colour and a side colour blended by the angle
// between the viewing ray and the surface: with c = |D.N| (D the ray
// direction, N the shading normal) and o = c ^ `curve_falloff`, the colour
// is (W facing_refl) o + (B perp_refl) (1 - o), alpha too, W the
// `white_color` (opaque white unconnected) and B the `black_color`
// (transparent black unconnected). A plain texture: no common modifiers, no
// cache, no uvw. Bounds are the inputs' (unconnected: white (1, 1, 1, 1),
// black (0, 0, 0, 1)) without the reflectivities; no bump. Back faces
// equal front faces.
//
// Owns nothing. Threads: the colour runs on every render thread at once and
// only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexXSIFalloff : public TeskTexture {
public:
  explicit TexXSIFalloff(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexXSIFalloff> p);

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  TextureInterface* whiteColor = nullptr;
  TextureInterface* blackColor = nullptr;
  float curveFalloff = 1, facingRefl = 1, perpRefl = 1;
};

}  // namespace TUtils
