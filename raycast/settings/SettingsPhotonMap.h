// The global photon map: bounces, photons, search distance, retracing and
// the map's file names (held until the next render set-up).
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsPhotonMap : public TeskRenderSettings {
public:
  explicit SettingsPhotonMap(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsPhotonMap> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  PhotonMapFields photonMap;  // the sequence data's group, but for the file names
  CharString file, autoSaveFile;
  HeldString heldFile, heldAutoSaveFile;
};

}  // namespace TUtils
