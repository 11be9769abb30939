/*
 * Declares the parameters of the ray-casting tree, bound straight into one record, and copies that
 * record whole into the sequence data at set-up.
 */
#include "raycast/settings/SettingsRaycaster.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsRaycaster::declareParams(ParamBlock<SettingsRaycaster> p) {
  using S = SettingsRaycaster;
  using F = RaycasterFields;
  auto f = p.record(&S::raycaster);
  f.Int("maxLevels", 60, "Max. tree depth").bind(&F::maxLevels);
  f.Float("minLeafSize", 0.0f, "Min. voxel size").bind(&F::minLeafSize);
  f.Float("faceLevelCoef", 2.0f, "Balance coefficient between depth and faces per voxel").bind(&F::faceLevelCoef);
  f.Int("dynMemLimit", 500, "Limit for dynamic geometry, in megabytes").bind(&F::dynMemLimit);
  f.Int("optLevel", 0, "Optimization level (must be 0)").bind(&F::optLevel);
}

void SettingsRaycaster::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // Copied by value, so later parameter changes reach the sequence data only through another
  // set-up.
  sdata.raycaster = raycaster;
}

}  // namespace TUtils
