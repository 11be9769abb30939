// Depth of field of the built-in camera.
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsCameraDof : public TeskRenderSettings {
public:
  explicit SettingsCameraDof(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsCameraDof> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  CameraDofFields dof;  // the sequence data's group, field by field
  float aperture = 0, focalDist = 0, rotation = 0;
};

}  // namespace TUtils
