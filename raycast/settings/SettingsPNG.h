// PNG output options, handed to the scene's image writer (found through the
// output options) when a render starts.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsPNG : public TeskRenderSettings {
public:
  explicit SettingsPNG(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsPNG> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int compression = 0, bitsPerChannel = 0;
};

}  // namespace TUtils
