// The caustics photon map: photons, search distance, density, mode and the
// map's file names (held until the next render set-up).
#pragma once
#include "raycast/settings/TeskRenderSettings.h"

namespace TUtils {

class TeskParameterListDesc;

class SettingsCaustics : public TeskRenderSettings {
public:
  explicit SettingsCaustics(TeskPluginDesc* desc);
  static void registerParams(TeskParameterListDesc& pd);
  void setupSequenceData(TeskSequenceData& sdata) override;

  int on = 0, maxPhotons = 0;
  float searchDistance = 0, maxDensity = 0, multiplier = 0;
  int mode = 0;
  CharString file;
  HeldString heldFile;
  int dontDelete = 0, autoSave = 0;
  CharString autoSaveFile;
  HeldString heldAutoSaveFile;
  int showCalcPhase = 0;
};

}  // namespace TUtils
