// The irradiance-map GI engine: rates, thresholds, interpolation, detail
// enhancement, and the map's file names (held until the next render set-up).
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsIrradianceMap : public TeskRenderSettings {
public:
  explicit SettingsIrradianceMap(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int minRate = 0, maxRate = 0, subdivs = 0, interpSamples = 0, interpFrames = 0, calcInterpSamples = 0,
      randomizeSamples = 0, interpolationMode = 0, lookupMode = 0, mode = 0, dontDelete = 0, showSamples = 0,
      showCalcPhase = 0, showDirectLight = 0, multipleViews = 0, multipass = 0, checkSampleVisibility = 0,
      autoSave = 0, detailEnhancement = 0, detailScale = 0;
  float colorThreshold = 0, normalThreshold = 0, distanceThreshold = 0, detailRadius = 0, detailSubdivsMult = 0;
  CharString autoSaveFile, file;
  HeldString heldAutoSaveFile, heldFile;
};

}  // namespace TUtils
