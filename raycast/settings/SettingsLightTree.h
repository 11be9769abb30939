// The light tree switches, passed to the core's light-tree receiver.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsLightTree : public TeskRenderSettings {
public:
  explicit SettingsLightTree(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsLightTree> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int on = 0, solidsEnabled = 0, buildQuality = 0;
};

}  // namespace TUtils
