// TexXSIHLSAdjust: a master hue, lightness and saturation adjustment plus
// one per 60-degree hue sector (red from 330 to 30, then yellow, green,
// cyan, blue, magenta; a grey counts as red), through HLS (xsiHLS.h). Hue
// values are degrees; lightness and saturation values percent, turned into
// fractions at frameBegin (the bound members keep the percent). Lightness
// moves towards black or white by half the summed shifts; saturation is
// scaled by one plus the summed shifts; neither is clamped. Alpha passes.
// Without an input the colour is computed from opaque black and the bounds
// are the unit range; with one, the bounds are the input's bound colours
// adjusted and sorted. A CommonTexture (cache, common output modifiers).
// Owns nothing; the input is the core's. Threads: evaluation runs on every
// render thread at once and only reads what frameBegin set.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/CommonTexture.h"
#include "textures/xsistyle/xsiHLS.h"

#include <cmath>

namespace TUtils {

class TexXSIHLSAdjust : public CommonTexture {
public:
  explicit TexXSIHLSAdjust(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIHLSAdjust> p);

  static constexpr int sectorCount = 6;
  // The hue sector (0 red, 1 yellow, 2 green, 3 cyan, 4 blue, 5 magenta) of
  // hue h in degrees; 0 for the undefined hue of a grey (and a negative
  // hue, which the conversion never gives).
  static int sectorOf(float h) {
    if (h == xsihls::undefinedHue) return 0;
    const double r = std::fmod(double(h) + 30, 360.0);
    const float q = float(r) / 60.0f;
    // A hue that is no number (from an input that is none) counts as red.
    return q >= 0 && q < sectorCount ? int(q) : 0;
  }

  void frameBegin(TeskRenderer* renderer) override;

  AColor adjusted(const AColor& c) const;

  AColor evalColor(TeskContext& rc, bool* valid) override;
  void evalColorBounds(AColor& lo, AColor& hi) override;
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  TextureInterface* xsiColor = nullptr;
  // Hue offsets (degrees), then lightness and saturation (percent), each a
  // master value and one per sector in sector order.
  float masterH = 0;
  float redH = 0, yellowH = 0, greenH = 0, cyanH = 0, blueH = 0, magentaH = 0;
  float masterL = 0;
  float redL = 0, yellowL = 0, greenL = 0, cyanL = 0, blueL = 0, magentaL = 0;
  float masterS = 0;
  float redS = 0, yellowS = 0, greenS = 0, cyanS = 0, blueS = 0, magentaS = 0;

private:
  // Working values of frameBegin: hue offsets in degrees, lightness and
  // saturation as fractions.
  float hueShift[sectorCount] = {}, lightShift[sectorCount] = {}, satShift[sectorCount] = {};
  float masterLight = 0, masterSat = 0;
};

}  // namespace TUtils
