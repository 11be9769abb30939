// Global illumination: on/off, caustics, primary and secondary engines,
// ambient occlusion and the ray distance.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsGI : public TeskRenderSettings {
public:
  explicit SettingsGI(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int on = 0, refractCaustics = 0, reflectCaustics = 0, primaryEngine = 0, secondaryEngine = 0, rayDistanceOn = 0,
      aoOn = 0, aoSubdivs = 0;
  float saturation = 0, contrast = 0, contrastBase = 0, primaryMultiplier = 0, secondaryMultiplier = 0,
        rayDistance = 0, aoAmount = 0, aoRadius = 0;
};

}  // namespace TUtils
