// ColorCorrect: a colour (texture_map, else source_color) through a chain
// of optional stages, each off by default: a pre-process (grey,
// unpremultiply, gamma, invert, contrast and brightness, clamp), an HSL and
// an HSV adjustment, a rebuild of each channel from sixteen sources with an
// offset and a gain, and a post-process (grey, invert, clamp). Offsets and
// gains are float textures, evaluated only when their stage is on; one the
// scene leaves unset takes its default (offsets 0, gains 1, hue gains 0).
// No common modifiers, no cache. Its real-time description holds only the
// input colour and the pre-process gamma. Evaluation runs on every render
// thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class ColorCorrect : public TeskTexture, public RTTexInterface {
public:
  explicit ColorCorrect(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<ColorCorrect> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override;
  // Every channel may take any value: the whole float range.
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // One RGBA output channel: its source code, offset and gain.
  struct Channel {
    int code = 0;
    TextureFloatInterface* offset = nullptr;
    TextureFloatInterface* gain = nullptr;
  };

  AColor sourceColor{0, 0, 0, 0};
  TextureInterface* textureMap = nullptr;

  int preprocess = 0;
  float preBrightness = 0, preContrast = 1, preGamma = 1;
  int preMono = 0, preInvert = 0, preUnmultAlpha = 0, preClamp = 0;
  float preClampMin = 0, preClampMax = 1;
  int preClampNormalize = 0;

  // The HSL or the HSV stage: its switch, the hue's offset and gain, and
  // offset and gain of the saturation and of the lightness or value.
  struct ModelStage {
    int on = 0;
    float hueOffset = 0;
    TextureFloatInterface* hueGain = nullptr;
    TextureFloatInterface* saturationOffset = nullptr;
    TextureFloatInterface* saturationGain = nullptr;
    TextureFloatInterface* levelOffset = nullptr;
    TextureFloatInterface* levelGain = nullptr;
  };
  ModelStage hsl, hsv;

  int rgbaOn = 0;
  Channel red, green, blue, alpha;
  int premultiplyNewAlpha = 0;

  int postprocess = 0;
  int postMono = 0, postInvert = 0, postClamp = 0;
  float postClampMin = 0, postClampMax = 1;
  int postClampNormalize = 0;
};

}  // namespace TUtils
