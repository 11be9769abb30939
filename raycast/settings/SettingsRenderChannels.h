// Which sample fragment feeds the unfiltered render elements.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsRenderChannels : public TeskRenderSettings {
public:
  explicit SettingsRenderChannels(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int unfilteredFragmentMethod = 0;
};

}  // namespace TUtils
