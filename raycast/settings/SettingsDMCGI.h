// Brute-force (deterministic Monte Carlo) GI: subdivisions and depth.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsDMCGI : public TeskRenderSettings {
public:
  explicit SettingsDMCGI(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int subdivs = 0, depth = 0;
};

}  // namespace TUtils
