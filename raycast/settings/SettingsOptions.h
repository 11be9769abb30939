// The global render switches: geometry, lights, materials, transparency
// limits and the secondary ray bias.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

// Holds one member for each declared parameter, between evaluation and the copy to the sequence
// data.
class SettingsOptions : public TeskRenderSettings {
public:
  explicit SettingsOptions(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsOptions> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  // The zeros are only starting values, not the parameter defaults: mtlMaxDepth starts at 0
  // although its parameter is declared with 5. Switches are kept as int, like the numeric options.
  int geomDisplacement = 0, geomDoHidden = 0, lightDoLights = 0, lightDoDefaultLights = 0, lightDoHiddenLights = 0,
      lightDoShadows = 0, lightOnlyGI = 0, giDontRenderImage = 0, mtlReflectionRefraction = 0, mtlLimitDepth = 0,
      mtlMaxDepth = 0, mtlDoMaps = 0, mtlFilterMaps = 0, mtlFilterMapsForSecondaryRays = 0, mtlTranspMaxLevels = 0;
  float mtlTranspCutoff = 0;
  int mtlOverrideOn = 0, mtlGlossy = 0, geomBackfaceCull = 0;
  float rayBias = 0;
  int miscLowThreadPriority = 0;
};

}  // namespace TUtils
