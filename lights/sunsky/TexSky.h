// TexSky: the daylight sky as a colour texture, meant as the scene's
// environment: its colour depends only on the direction of the ray being
// shaded. With "sun" naming a SunLight, every sky parameter comes from that
// light each frame (so sun and sky agree); otherwise the texture's own.
//
// The real-time part writes the sky as a baked environment array or as
// OpenCL that evaluates the same model.
//
// Ownership: owns its _SkyData (made at the first frameBegin).
// Threads: frameBegin and writeRTSource on the control thread; getTexColor
// on all render threads, reading the model only.
#pragma once
#include "framework/ParamBlock.h"
#include "lights/skymodel/SkyData.h"
#include "lights/skymodel/TeskSunInterface.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexSky : public TeskTexture, public RTTexInterface {
public:
  explicit TexSky(TeskPluginDesc* desc) : TeskTexture(desc) {}
  ~TexSky() override;
  static void declareParams(ParamBlock<TexSky> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return TeskTexture::getPlugin(); }

  void frameBegin(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  // The model's real-time source (_SkyData::getSource); 0 before the first frame.
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  SunSkyParams params;          // this frame's record
  _SkyData* skyData = nullptr;  // owned, null until the first frame
  PluginBase* sunPlugin = nullptr;  // "sun", or null
  Transform transform = Transform::identity();
  Transform targetTransform = Transform::identity();  // registered, not read
  float turbidity = 3, ozone = 0.35f, waterVapour = 2, intensityMultiplier = 1, sizeMultiplier = 1;
  int skyModel = 0;
  float horizIllum = 25000;
  int invisible = 0;
  Color filterColor{1, 1, 1};
  Vector upVector{0, 0, 1};
  TeskSunInterface* sunInterface = nullptr;  // found each frame
};

}  // namespace TUtils
