// TexXSIColorBalance: per-channel shadows, midtones and highlights (each on
// a scale of +-255) through three curves, each step clamped to [0, 1]; with
// `preserve_value` the balanced colour keeps the input's lightness (HLS,
// xsiHLS.h). Alpha passes. Without an input the colour is computed from
// opaque black and the bounds are the unit range; with one, the bounds are
// the input's bound colours balanced and sorted. A CommonTexture (cache,
// common output modifiers). Owns nothing; the input is the core's.
// Threads: evaluation runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexXSIColorBalance : public CommonTexture {
public:
  explicit TexXSIColorBalance(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIColorBalance> p);

  // One channel x balanced by shadows s, midtones m and highlights h (as
  // fractions of 255).
  static float balanced(float x, float s, float m, float h);
  AColor balancedColor(const AColor& c) const;

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* xsiColor = nullptr;
  float shadowsRed = 0, shadowsGreen = 0, shadowsBlue = 0;
  float midtonesRed = 0, midtonesGreen = 0, midtonesBlue = 0;
  float highlightsRed = 0, highlightsGreen = 0, highlightsBlue = 0;
  int preserveValue = 0;
};

}  // namespace TUtils
