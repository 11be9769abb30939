// Colour mapping of rendered colours to output values. The multipliers and
// the exposure go into the frame data, evaluated again at each frame set-up.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsColorMapping : public TeskRenderSettings {
public:
  explicit SettingsColorMapping(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsColorMapping> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  ColorMappingFields colorMapping;  // the sequence data's group, field by field
  float darkMult = 0, brightMult = 0;
  Color exposure;
};

}  // namespace TUtils
