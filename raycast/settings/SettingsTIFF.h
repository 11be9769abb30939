// TIFF output options; passed to the image writer with the output settings.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsTIFF : public TeskRenderSettings {
public:
  explicit SettingsTIFF(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int bitsPerChannel = 0;
};

}  // namespace TUtils
