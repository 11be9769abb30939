// TexGrid: lines of the line colour along the integer values of u and v,
// `u_width` and `v_width` wide and centred on them, over the fill colour.
// The filtered look-up is the exact fill coverage of the footprint box (full
// widths du, dv), closed-form from two one-dimensional fill integrals, so the
// lines stay free of moiré at any distance. The bump is the framework's
// difference bump; the real-time description is the framework's bake.
//
// A width that is not finite is taken as 0.1 (said once per frame).
// Owns nothing; the colour inputs are the core's. Threads: the look-ups run
// on every render thread at once and read only what frameBegin set.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexGrid : public MappedTexture {
public:
  explicit TexGrid(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexGrid> p);

  // The fill coverage of the point (u, v): 1 off the lines (their edges
  // included), else 0; hu and hv are the lines' half widths.
  static float pointCoverage(float u, float v, double hu, double hv);
  // The fill integral along one axis over [0, x] for lines `width` wide.
  static double fillIntegral(double x, double width);
  // The fill coverage of the box of full widths du, dv about (u, v), in
  // [0, 1]; the point coverage for a box of no area.
  static float boxCoverage(float u, float v, float du, float dv, double uWidth, double vWidth);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences2D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* lineColor = nullptr;
  TextureInterface* fillColor = nullptr;
  float uWidthParam = 0.1f;
  float vWidthParam = 0.1f;
  FiniteInput uWidthInput{"u_width", 0.1f};
  FiniteInput vWidthInput{"v_width", 0.1f};
  // The frame's widths (checked) and half widths.
  float uWidth = 0.1f, vWidth = 0.1f;
  float hu = 0.05f, hv = 0.05f;

private:
  AColor mix(TeskContext& rc, float c);
};

}  // namespace TUtils
