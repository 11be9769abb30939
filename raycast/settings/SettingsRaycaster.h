// The parameters of the scene's ray-casting acceleration tree.
#pragma once
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsRaycaster : public TeskRenderSettings {
public:
  explicit SettingsRaycaster(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsRaycaster> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  RaycasterFields raycaster;  // the sequence data's group, field by field
};

}  // namespace TUtils
