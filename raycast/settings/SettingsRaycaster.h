// The parameters of the scene's ray-casting acceleration tree.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsRaycaster : public TeskRenderSettings {
public:
  explicit SettingsRaycaster(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int maxLevels = 0;
  float minLeafSize = 0, faceLevelCoef = 0;
  int dynMemLimit = 0, optLevel = 0;
};

}  // namespace TUtils
