// TexStencil: Maya's stencil node. An image texture laid over a default
// colour, faded out near the borders of every uv tile (edge_blend), cut out
// by a float mask and, with key_masking, by a chroma key: the pixels whose
// hue, saturation and value lie within the ranges of color_key's (or, with
// positive_key, those outside them) show the default colour.
//
// The coverage s of a point starts at 1; the edge fade lowers it over a
// band of edge_blend / 2 from each tile border (with round corners), a
// keyed pixel subtracts 1, otherwise the mask is subtracted. Below 1e-6 the
// point is default_color as it is; else s image + (1 - s) default, through
// the output modifiers in Maya's order whatever compatibility_with says.
// A point without uvw (no generator answering and no mapped surface) is
// nouvw_color, unmodified. Unconnected inputs read as constants: image
// (1, 1, 1, 1), mask 0, color_key (1, 1, 1), ranges 0, default_color
// (0, 0, 0, 1), nouvw_color (0.5, 0.5, 0.5, 1).
//
// Results go through the common per-thread cache of CommonTexture, one
// entry per shading point and ray depth; a context carrying
// rayFlagNoResultCache or rayFlagRawEvaluation neither reads nor writes it
// (a raw, unmodified colour must not answer a later ordinary request).
//
// Threads: evaluation runs on every render thread at once and writes only
// the calling thread's cache table; the generator is looked up at
// frameBegin, while no shading runs.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexStencil : public CommonTexture {
public:
  explicit TexStencil(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexStencil> p);

  // The edge fade's coverage at (u, v): 1 inside the tile, falling to 0
  // (and below, for negative coordinates) towards the tile's borders.
  static float stencilWeight(float u, float v, float edgeBlend);

  void frameBegin(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  // The common evaluation slots: the colour and bump above do not use them.
  AColor evalColor(TeskContext& rc, bool* valid) override { return AColor(0, 0, 0, 1); }
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext& rc, bool* valid) override { return Vector(0, 0, 0); }

  TextureInterface* image = nullptr;
  TextureFloatInterface* mask = nullptr;
  int keyMasking = 0;
  int positiveKey = 0;
  TextureInterface* colorKey = nullptr;
  TextureFloatInterface* hueRange = nullptr;
  TextureFloatInterface* satRange = nullptr;
  TextureFloatInterface* valRange = nullptr;
  TextureInterface* defaultColor = nullptr;
  float edgeBlend = 0;
  PluginBase* uvwgen = nullptr;

private:
  // The uvw of the point; false when there is none.
  bool uvwAt(TeskContext& rc, Vector& uvw);
  // The coverage at the point: the edge fade, then the key or the mask.
  float coverage(TeskContext& rc, const Vector& uvw);
  AColor imageAt(TeskContext& rc);
  AColor defaultAt(TeskContext& rc);

  UVWGenInterface* generator = nullptr;
};

}  // namespace TUtils
