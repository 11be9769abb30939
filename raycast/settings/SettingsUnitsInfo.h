// The scene's units: metres per unit, photometric scale, up direction and
// seconds per time unit, written into the core's units record.
#pragma once
#include "framework/base/Vector.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsUnitsInfo : public TeskRenderSettings {
public:
  explicit SettingsUnitsInfo(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsUnitsInfo> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  float metersScale = 0, photometricScale = 0;
  Vector upDir;
  float secondsScale = 0;
};

}  // namespace TUtils
