// The light-cache GI engine, its file names (held until the next render
// set-up) and the retrace values of the core's retrace record.
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsLightCache : public TeskRenderSettings {
public:
  explicit SettingsLightCache(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsLightCache> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  LightCacheFields lightCache;  // the sequence data's group, but for the file names
  CharString file, autoSaveFile;
  HeldString heldFile, heldAutoSaveFile;
  int retraceEnabled = 0;
  float retraceThreshold = 0;
};

}  // namespace TUtils
