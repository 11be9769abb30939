// Motion-blur sampling: geometry samples, subdivisions, duration, interval
// centre and bias, plus the camera switch and shutter efficiency records.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsMotionBlur : public TeskRenderSettings {
public:
  explicit SettingsMotionBlur(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsMotionBlur> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int on = 0, geomSamples = 0, lowSamples = 0;
  float duration = 0;
  int subdivs = 0;
  float bias = 0, shutterEfficiency = 0, intervalCenter = 0;
  int cameraMotionBlur = 0;
};

}  // namespace TUtils
