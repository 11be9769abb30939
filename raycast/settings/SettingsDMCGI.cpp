/*
 * Evaluates the parameters into the dmcgi record and copies it whole into the sequence data, so a
 * field added to DMCGIFields needs only a binding in declareParams().
 */
#include "raycast/settings/SettingsDMCGI.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsDMCGI::declareParams(ParamBlock<SettingsDMCGI> p) {
  using S = SettingsDMCGI;
  using F = DMCGIFields;
  auto f = p.record(&S::dmcgi);
  f.Int("subdivs", 8).hint("displayName=(Subdivs)").bind(&F::subdivs);
  f.Int("depth", 3).hint("displayName=(Depth)").bind(&F::depth);
}

void SettingsDMCGI::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.dmcgi = dmcgi;
}

}  // namespace TUtils
