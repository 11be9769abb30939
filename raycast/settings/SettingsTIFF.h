// TIFF output options, handed to the scene's image writer (found through the
// output options) when a render starts.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsTIFF : public TeskRenderSettings {
public:
  explicit SettingsTIFF(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsTIFF> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int bitsPerChannel = 0;
};

}  // namespace TUtils
