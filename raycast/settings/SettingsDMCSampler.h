// The deterministic Monte Carlo sampler: adaptivity and sampling pattern.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsDMCSampler : public TeskRenderSettings {
public:
  explicit SettingsDMCSampler(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsDMCSampler> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int timeDependent = 0;
  float adaptiveAmount = 0, adaptiveThreshold = 0;
  int adaptiveMinSamples = 0;
  float subdivsMult = 0;
  int pathSamplerType = 0;
};

}  // namespace TUtils
