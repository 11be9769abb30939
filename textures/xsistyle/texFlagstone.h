// texFlagstone (TexXSIFlagstone): stones and mortar. The uv plane is cut
// into square cells 0.11 wide, each with one hashed feature point
// (xsiCellPoint.h); a point belongs to the stone of its nearest feature
// point, and is mortar where it lies within twice the mortar width (in cell
// units) of the bisector towards another stone's point. Each stone takes
// its own shade N in [0, 1) from a hash of its feature point, between the
// mortar colour (N = 0) and the stone colour (N = 1). No bump; the
// real-time description is the framework's bake.
//
// Unconnected inputs: white stones (shaded grey by N) in opaque black
// mortar 0.05 wide.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class texFlagstone : public MappedTexture {
public:
  explicit texFlagstone(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texFlagstone> p);

  // The cell width in uv.
  static constexpr float cellSize = 0.11f;

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* color2 = nullptr;  // the stones
  TextureInterface* color1 = nullptr;  // the mortar
  TextureFloatInterface* mortarWidth = nullptr;
  AColor color2Default{1, 1, 1, 1};
  AColor color1Default{0, 0, 0, 1};

private:
  static constexpr float mortarWidthDefault = 0.05f;
  // The shade hash reads the nearest feature point at these scales.
  static constexpr float shadeScaleX = 200, shadeScaleY = 300;
};

}  // namespace TUtils
