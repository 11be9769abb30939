// JPEG output options, handed to the scene's image writer (found through the
// output options) when a render starts.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsJPEG : public TeskRenderSettings {
public:
  explicit SettingsJPEG(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsJPEG> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int quality = 0;
};

}  // namespace TUtils
