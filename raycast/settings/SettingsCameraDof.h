// Depth of field of the built-in camera.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsCameraDof : public TeskRenderSettings {
public:
  explicit SettingsCameraDof(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  int on = 0;
  float aperture = 0, centerBias = 0, focalDist = 0;
  int sidesOn = 0, sidesNum = 0;
  float rotation = 0, anisotropy = 0;
  int subdivs = 0;
};

}  // namespace TUtils
