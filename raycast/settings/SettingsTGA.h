// TGA output options, handed to the scene's image writer (found through the
// output options) when a render starts.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsTGA : public TeskRenderSettings {
public:
  explicit SettingsTGA(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int compression = 0;
};

}  // namespace TUtils
