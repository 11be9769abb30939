// Global illumination: on/off, caustics, primary and secondary engines,
// ambient occlusion and the ray distance.
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsGI : public TeskRenderSettings {
public:
  explicit SettingsGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsGI> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  GIFields gi;  // the sequence data's group, field by field
};

}  // namespace TUtils
