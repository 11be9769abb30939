// The order in which the image's regions are rendered. The object owns one
// generator of each of the six orders and publishes the one that `seqtype`
// names in the sequence data, for the render; renderEnd withdraws it.
#pragma once
#include "raycast/regions/PList.h"
#include "raycast/regions/RegsGen.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsRegionsGenerator : public TeskRenderSettings {
public:
  explicit SettingsRegionsGenerator(TeskPluginDesc* desc);
  ~SettingsRegionsGenerator() override;
  static void declareParams(ParamBlock<SettingsRegionsGenerator> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void renderEnd(TeskRenderer* renderer) override;

  RegionsGeneratorFields regionsGenerator;  // the sequence data's group, field by field
  PList<RegsGen> generators{5};
};

}  // namespace TUtils
