// The image sampler: fixed rate, adaptive DMC or adaptive subdivision, with
// the filtering mode and sample display derived from the sampler type.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsImageSampler : public TeskRenderSettings {
public:
  explicit SettingsImageSampler(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsImageSampler> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int type = 0, fixedSubdivs = 0, fixedPerPixelFiltering = 0, dmcMinSubdivs = 0, dmcMaxSubdivs = 0,
      dmcShowSamples = 0, dmcPerPixelFiltering = 0, subdivisionMinRate = 0, subdivisionMaxRate = 0,
      subdivisionJitter = 0, subdivisionEdges = 0, subdivisionNormals = 0, subdivisionShowSamples = 0;
  float dmcThreshold = 0, subdivisionThreshold = 0, subdivisionNormalsThreshold = 0;
};

}  // namespace TUtils
