// The global photon map: bounces, photons, search distance, retracing and
// the map's file names (held until the next render set-up).
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsPhotonMap : public TeskRenderSettings {
public:
  explicit SettingsPhotonMap(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int bounces = 0, maxPhotons = 0, prefilter = 0, prefilterSamples = 0, mode = 0;
  CharString file;
  HeldString heldFile;
  int autoSearchDistance = 0;
  float searchDistance = 0;
  int convexHullEstimate = 0, dontDelete = 0, autoSave = 0;
  CharString autoSaveFile;
  HeldString heldAutoSaveFile;
  int storeDirectLight = 0;
  float multiplier = 0, maxDensity = 0, retraceCorners = 0;
  int retraceBounces = 0, showCalcPhase = 0;
};

}  // namespace TUtils
