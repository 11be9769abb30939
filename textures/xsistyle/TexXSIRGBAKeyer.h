// TexXSIRGBAKeyer: the in-range colour where the input lies between the two
// threshold colours on r, g and b (and alpha with `alpha`), bounds
// included, else the out-of-range colour; transparent black unless all
// five inputs are connected. A CommonTexture (cache, common output
// modifiers). Owns nothing; the inputs are the core's. Threads: evaluation
// runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexXSIRGBAKeyer : public CommonTexture {
public:
  explicit TexXSIRGBAKeyer(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIRGBAKeyer> p);

  // Whether min <= c <= max on r, g, b, and on alpha too with `withAlpha`.
  static bool inRange(const AColor& c, const AColor& min, const AColor& max, bool withAlpha);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* xsiColor = nullptr;
  TextureInterface* minThresh = nullptr;
  TextureInterface* maxThresh = nullptr;
  TextureInterface* inrange = nullptr;
  TextureInterface* outrange = nullptr;
  int alpha = 0;

private:
  bool connected() const { return xsiColor && minThresh && maxThresh && inrange && outrange; }
};

}  // namespace TUtils
