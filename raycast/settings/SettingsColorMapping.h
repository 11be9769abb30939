// Colour mapping of rendered colours to output values. The multipliers and
// the exposure go into the frame data, evaluated again at each frame set-up.
#pragma once
#include "framework/base/Vector.h"
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsColorMapping : public TeskRenderSettings {
public:
  explicit SettingsColorMapping(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  int type = 0, subpixelMapping = 0, clampOutput = 0, adaptationOnly = 0, affectBackground = 0;
  float darkMult = 0, brightMult = 0, clampLevel = 0, gamma = 0;
  int linearWorkflow = 0;
  Color exposure;
};

}  // namespace TUtils
