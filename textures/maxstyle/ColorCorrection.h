// ColorCorrection: a colour (texture_map, else source_color) with its
// channels rewired, its hue shifted (or tinted towards hue_tint's hue) and
// its saturation changed in the HSL model, its lightness adjusted in the
// standard or the advanced mode, then r, g, b clamped to [0, 1]; the
// rewired alpha is kept as it is. No common modifiers, no cache. It
// describes itself to the real-time renderer ("ParamList",
// "MaterialDescriptor"). Evaluation runs on every render thread at once and
// only reads; the tint hue is set at frameBegin.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class ColorCorrection : public TeskTexture, public RTTexInterface {
public:
  // Rewire codes: 0-3 r, g, b, a; 4-7 their inverses; 8 the mean of r, g, b;
  // 9 one; anything else zero.
  enum Rewire { rewireMono = 8, rewireOne = 9 };

  explicit ColorCorrection(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<ColorCorrection> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void frameBegin(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override;
  // r, g, b in [0, 1] (the result is clamped); the alpha is the input's, of
  // any size.
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // The correction of colour c (what getTexColor does after reading its input).
  AColor correct(const AColor& c) const;

  AColor sourceColor{0, 0, 0, 0};
  TextureInterface* textureMap = nullptr;
  int rewireRed = 0, rewireGreen = 1, rewireBlue = 2, rewireAlpha = 3;
  float hueShift = 0, saturation = 0;
  AColor hueTint{0, 0, 0, 0};
  float tintStrength = 0;
  float brightness = 0, contrast = 1;
  int lightnessMode = 0;
  float advBrightness = 1, advContrast = 1, advBase = 1, advOffset = 0;
  int advUseRed = 0, advUseGreen = 0, advUseBlue = 0;
  Color advRgbBrightness{1, 1, 1}, advRgbContrast{1, 1, 1}, advRgbBase{1, 1, 1}, advRgbOffset{0, 0, 0};
  float tintHue = 0;  // the hue of hue_tint, degrees
};

}  // namespace TUtils
