// TexXSIScalar2Color: a colour or a scalar copied to r, g and b with the
// alpha `alpha`: the colour input's colour when connected (it wins), else
// the scalar's value v as (v, v, v), else black. The bounds follow the same
// choice. A CommonTexture (cache, common output modifiers). Owns nothing;
// the inputs are the core's. Threads: evaluation runs on every render
// thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

class TexXSIScalar2Color : public CommonTexture {
public:
  explicit TexXSIScalar2Color(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIScalar2Color> p);

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* clrTxt = nullptr;
  TextureFloatInterface* floatTxt = nullptr;
  float alpha = 1;
};

}  // namespace TUtils
