// The light tree switches, passed to the core's light-tree receiver.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsLightTree : public TeskRenderSettings {
public:
  explicit SettingsLightTree(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int on = 0, solidsEnabled = 0, buildQuality = 0;
};

}  // namespace TUtils
