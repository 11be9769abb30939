// TGA output options, handed to the scene's image writer (found through the
// output options) when a render starts.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsTGA : public TeskRenderSettings {
public:
  explicit SettingsTGA(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsTGA> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int compression = 0;
};

}  // namespace TUtils
