// The light-cache GI engine, its file names (held until the next render
// set-up) and the retrace values of the core's retrace record.
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsLightCache : public TeskRenderSettings {
public:
  explicit SettingsLightCache(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int subdivs = 0, filterType = 0, filterSamples = 0, prefilter = 0, prefilterSamples = 0, depth = 0,
      showCalcPhase = 0, storeDirectLight = 0, worldScale = 0, mode = 0, dontDelete = 0, autoSave = 0,
      numPasses = 0, useForGlossyRays = 0, adaptiveSampling = 0, multipleViews = 0;
  float sampleSize = 0, filterSize = 0;
  CharString file, autoSaveFile;
  HeldString heldFile, heldAutoSaveFile;
  int retraceEnabled = 0;
  float retraceThreshold = 0;
};

}  // namespace TUtils
