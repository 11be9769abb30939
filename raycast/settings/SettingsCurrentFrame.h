// Turns a frame number into the frame's time and motion-blur interval, from
// the output options' frame start and rate and the motion-blur settings.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsCurrentFrame : public TeskRenderSettings {
public:
  explicit SettingsCurrentFrame(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsCurrentFrame> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;
  void renderEnd(TeskRenderer* renderer) override;

  int currentFrame = 0;
  TeskSequenceData* sequenceData = nullptr;  // of the last setupSequenceData, not owned
};

}  // namespace TUtils
