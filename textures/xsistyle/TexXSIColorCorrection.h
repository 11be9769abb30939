// TexXSIColorCorrection: one colour re-graded: a gamma (0.001 to 20, signs
// kept), a contrast round 0.5, then shifts of hue (degrees, one wrap each
// way), saturation and level (both clamped to [0, 1]) through HLS
// (xsiHLS.h). A grey input has hue -1, so a positive saturation shift
// colours it with the hue -1 + `hue`. Alpha passes. Without an input the
// colour is computed from opaque black and the bounds are the unit range;
// with one, the bounds are the input's bound colours re-graded and sorted.
// A CommonTexture (cache, common output modifiers). Owns nothing; the input
// is the core's. Threads: evaluation runs on every render thread at once
// and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexXSIColorCorrection : public CommonTexture {
public:
  explicit TexXSIColorCorrection(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIColorCorrection> p);

  // The re-graded colour c.
  AColor corrected(const AColor& c) const;

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* xsiColor = nullptr;
  float gamma = 1, contrast = 0.5f, hue = 0, saturation = 0, level = 0;
};

}  // namespace TUtils
