// The order in which the image regions are rendered. Its generators and the
// copy into the sequence data come with the region orders; here it carries
// its parameters.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsRegionsGenerator : public TeskRenderSettings {
public:
  explicit SettingsRegionsGenerator(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int xc = 0, yc = 0, xymeans = 0, seqtype = 0, reverse = 0;
};

}  // namespace TUtils
