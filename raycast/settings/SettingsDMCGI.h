// Brute-force (deterministic Monte Carlo) GI: subdivisions and depth.
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsDMCGI : public TeskRenderSettings {
public:
  explicit SettingsDMCGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsDMCGI> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  DMCGIFields dmcgi;  // the sequence data's group, field by field
};

}  // namespace TUtils
