/*
 * Evaluates the scene's unit parameters and writes them into a units record that is looked up by
 * interface id in the sequence data.
 */
#include "raycast/settings/SettingsUnitsInfo.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsUnitsInfo::declareParams(ParamBlock<SettingsUnitsInfo> p) {
  using S = SettingsUnitsInfo;
  // With a scale of 0.01, a distance of 250 scene units means 2.5 metres.
  p.Float("meters_scale", 1.0f, "The number by which a 3d distance must be multiplied to covert it into meters.")
      .bind(&S::metersScale);
  p.Float("photometric_scale", 0.001f, "The number by which the power of photometric lights should be scaled when "
                                       "rendering.").bind(&S::photometricScale);
  p.Vector("scene_upDir", Vector(0, 0, 1), "The 'up' direction for the scene.").bind(&S::upDir);
  p.Float("seconds_scale", 1.0f, "The number by which a scene time unit must be multiplied to convert it to seconds.")
      .bind(&S::secondsScale);
}

void SettingsUnitsInfo::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  auto* units = static_cast<UnitsInfoRecord*>(sdata.getInterface(EXT_SDATA_UNITSINFO));
  // Without the record there is nowhere to write, so set-up warns and leaves the units as they
  // were.
  if (!units) {
    reportWarning(sdata, "[SettingsUnitsInfo] Cannot get EXT_SDATA_UNITSINFO interface.\n");
    return;
  }
  units->metersScale = double(metersScale);
  // Widening keeps the float's rounding: the default arrives as about 0.00100000005.
  units->photometricScale = double(photometricScale);
  units->upDir = upDir;
  units->secondsScale = secondsScale;
}

}  // namespace TUtils
