/*
 * Evaluates the sampler parameters into members of its own and copies them one by one into the
 * sequence data.
 */
#include "raycast/settings/SettingsDMCSampler.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

// The bindings go to plain members, not to a shared record, so a parameter added here reaches the
// renderer only if setupSequenceData() copies it too.
void SettingsDMCSampler::declareParams(ParamBlock<SettingsDMCSampler> p) {
  using S = SettingsDMCSampler;
  p.Bool("time_dependent", false).hint("displayName=(Time dependent)").bind(&S::timeDependent);
  p.Float("adaptive_amount", 0.85f).hint("displayName=(Adaptive amount)").bind(&S::adaptiveAmount);
  p.Float("adaptive_threshold", 0.005f).hint("displayName=(Adaptive threshold)").bind(&S::adaptiveThreshold);
  p.Int("adaptive_min_samples", 8).hint("displayName=(Adaptive min samples)").bind(&S::adaptiveMinSamples);
  p.Float("subdivs_mult", 1.0f).hint("displayName=(Subdivs multiplier)").bind(&S::subdivsMult);
  p.Int("path_sampler_type", 2)
      .hint("displayName=(Path sampler type); enum=(0: Legacy; 1: Latin super cube; 2: Schlick)")
      .bind(&S::pathSamplerType);
}

void SettingsDMCSampler::setupSequenceData(TeskSequenceData& sdata) {
  // Must precede the copies, which would otherwise pass on the members' initial zeros or the
  // values of an earlier set-up.
  evaluateParams();
  DMCSamplerFields& s = sdata.dmcSampler;
  s.timeDependent = timeDependent;
  s.adaptiveAmount = adaptiveAmount;
  s.adaptiveThreshold = adaptiveThreshold;
  s.adaptiveMinSamples = adaptiveMinSamples;
  s.subdivsMult = subdivsMult;
  s.pathSamplerType = pathSamplerType;
}

}  // namespace TUtils
