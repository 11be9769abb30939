// The caustics photon map: photons, search distance, density, mode and the
// map's file names (held until the next render set-up).
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsCaustics : public TeskRenderSettings {
public:
  explicit SettingsCaustics(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsCaustics> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  CausticsFields caustics;  // the sequence data's group, but for the file names
  CharString file, autoSaveFile;
  HeldString heldFile, heldAutoSaveFile;
};

}  // namespace TUtils
