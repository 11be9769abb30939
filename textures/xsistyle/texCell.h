// texCell (TexXSICell): two-dimensional cells. The uv plane is cut into
// square cells 0.04 wide, each with one hashed feature point
// (xsiCellPoint.h); the colour fades from the cell colour at a feature
// point to the background colour one cell width away, and is the background
// beyond. The nearest point is sought over the 21 cells of the neighbour
// walk, which stops once the nearest point found is closer than anything the
// next cells can hold. No bump; the real-time description is the
// framework's bake.
//
// Unconnected inputs: a white cell colour over an opaque black background.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class texCell : public MappedTexture {
public:
  explicit texCell(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texCell> p);

  // The cell width in uv.
  static constexpr float cellSize = 0.04f;
  // The least squared distance, in cell units, from (x, y) to a feature
  // point, as far as the walk goes (1e10 when none is nearer).
  static float nearestSquared(float x, float y);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* cellsColorTex = nullptr;
  TextureInterface* backgroundColorTex = nullptr;
  AColor cellsColorDefault{1, 1, 1, 1};
  AColor backgroundColorDefault{0, 0, 0, 1};
};

}  // namespace TUtils
