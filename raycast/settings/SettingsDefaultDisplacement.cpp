/*
 * Gathers the displacement defaults in one record and copies it into the sequence data at sequence
 * set-up.
 */
#include "raycast/settings/SettingsDefaultDisplacement.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsDefaultDisplacement::declareParams(ParamBlock<SettingsDefaultDisplacement> p) {
  using S = SettingsDefaultDisplacement;
  using F = DefaultDisplacementFields;
  auto f = p.record(&S::defaultDisplacement);
  f.Bool("override_on", true).bind(&F::overrideOn);
  f.Float("edgeLength", 4.0f, "Max. height").bind(&F::edgeLength);
  f.Bool("viewDependent", true).bind(&F::viewDependent);
  f.Int("maxSubdivs", 256).bind(&F::maxSubdivs);
  f.Bool("tightBounds", true).bind(&F::tightBounds);
  f.Float("amount", 1.0f).bind(&F::amount);
  f.Bool("relative", false).bind(&F::relative);
}

void SettingsDefaultDisplacement::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // Replaces the entire group, so values set there earlier are lost. The class adds no frame
  // set-up of its own, so a later parameter change waits for the next sequence set-up.
  sdata.defaultDisplacement = defaultDisplacement;
}

}  // namespace TUtils
