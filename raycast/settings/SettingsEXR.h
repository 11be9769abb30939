// OpenEXR output options. Passing them to the image writer comes with the
// output settings; here it carries its parameters.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsEXR : public TeskRenderSettings {
public:
  explicit SettingsEXR(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int compression = 0, bitsPerChannel = 0, autoDataWindow = 0;
  CharString extraAttributes;
};

}  // namespace TUtils
