// JPEG output options; passed to the image writer with the output settings.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsJPEG : public TeskRenderSettings {
public:
  explicit SettingsJPEG(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int quality = 0;
};

}  // namespace TUtils
