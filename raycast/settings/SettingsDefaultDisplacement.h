// The displacement defaults that displacement geometry follows when told to
// use the global settings.
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsDefaultDisplacement : public TeskRenderSettings {
public:
  explicit SettingsDefaultDisplacement(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsDefaultDisplacement> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  DefaultDisplacementFields defaultDisplacement;  // the sequence data's group, field by field
};

}  // namespace TUtils
