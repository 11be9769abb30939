// The displacement defaults that displacement geometry follows when told to
// use the global settings.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsDefaultDisplacement : public TeskRenderSettings {
public:
  explicit SettingsDefaultDisplacement(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int overrideOn = 0;
  float edgeLength = 0;
  int viewDependent = 0, maxSubdivs = 0, tightBounds = 0;
  float amount = 0;
  int relative = 0;
};

}  // namespace TUtils
