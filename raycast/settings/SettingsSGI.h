// SGI output options, handed to the scene's image writer (found through the
// output options) when a render starts.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsSGI : public TeskRenderSettings {
public:
  explicit SettingsSGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsSGI> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int bitsPerChannel = 0;
};

}  // namespace TUtils
