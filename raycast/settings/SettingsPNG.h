// PNG output options; passed to the image writer with the output settings.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsPNG : public TeskRenderSettings {
public:
  explicit SettingsPNG(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int compression = 0, bitsPerChannel = 0;
};

}  // namespace TUtils
