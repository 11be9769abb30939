// The irradiance-map GI engine: rates, thresholds, interpolation, detail
// enhancement, and the map's file names (held until the next render set-up).
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsIrradianceMap : public TeskRenderSettings {
public:
  explicit SettingsIrradianceMap(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsIrradianceMap> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  IrradianceMapFields irradianceMap;  // the sequence data's group, but for the file names
  CharString autoSaveFile, file;
  HeldString heldAutoSaveFile, heldFile;
};

}  // namespace TUtils
