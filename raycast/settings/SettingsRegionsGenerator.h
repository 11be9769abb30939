// The order in which the image's regions are rendered. The object owns one
// generator of each of the six orders and publishes the one that `seqtype`
// names in the sequence data, for the render; renderEnd withdraws it.
#pragma once
#include "raycast/regions/PList.h"
#include "raycast/regions/RegsGen.h"
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsRegionsGenerator : public TeskRenderSettings {
public:
  explicit SettingsRegionsGenerator(TeskPluginDesc* desc);
  ~SettingsRegionsGenerator() override;
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void renderEnd(TeskRenderer* renderer) override;

  int xc = 0, yc = 0, xymeans = 0, seqtype = 0, reverse = 0;
  PList<RegsGen> generators{5};
};

}  // namespace TUtils
