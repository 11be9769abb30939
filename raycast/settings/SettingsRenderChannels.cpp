/*
 * Copies the choice of fragment for unfiltered render elements into the sequence data at set-up.
 * The number is passed on as given, with no check that it is 0 or 1.
 */
#include "raycast/settings/SettingsRenderChannels.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsRenderChannels::declareParams(ParamBlock<SettingsRenderChannels> p) {
  using S = SettingsRenderChannels;
  p.Int("unfiltered_fragment_method", 0, "Determines which fragment to use for unfiltered render elements (0 - best "
                                         "coverage; 1 - closest to camera).").bind(&S::unfilteredFragmentMethod);
}

void SettingsRenderChannels::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.unfilteredFragmentMethod = unfilteredFragmentMethod;
}

}  // namespace TUtils
