// Which sample fragment feeds the unfiltered render elements.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsRenderChannels : public TeskRenderSettings {
public:
  explicit SettingsRenderChannels(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsRenderChannels> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int unfilteredFragmentMethod = 0;
};

}  // namespace TUtils
