/*
 * Binds the GI parameters directly to the fields of one record and copies that record whole into
 * the sequence data at set-up. A field added to the record therefore needs a declaration here but
 * no copying code.
 */
#include "raycast/settings/SettingsGI.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsGI::declareParams(ParamBlock<SettingsGI> p) {
  using S = SettingsGI;
  using F = GIFields;
  // The binder works on the gi member, so the bindings below name members of GIFields rather than
  // of this class.
  auto f = p.record(&S::gi);
  f.Bool("on", false).hint("displayName=(On)").bind(&F::on);
  f.Bool("refract_caustics", true)
      .hint("enable=(::on!=0), displayName=(Refractive Caustics)").bind(&F::refractCaustics);
  f.Bool("reflect_caustics", false)
      .hint("enable=(::on!=0), displayName=(Reflective Caustics)").bind(&F::reflectCaustics);
  f.Float("saturation", 1.0f).hint("enable=(::on!=0), displayName=(Saturation)").bind(&F::saturation);
  f.Float("contrast", 1.0f).hint("enable=(::on!=0), displayName=(Contrast)").bind(&F::contrast);
  f.Float("contrast_base", 0.5f).hint("enable=(::on!=0), displayName=(Contrast Base)").bind(&F::contrastBase);
  // The two engine lists agree on 1 to 3 but not on 0, which is the irradiance map here and no
  // engine at all for the secondary. The defaults pair the irradiance map with brute force.
  f.Int("primary_engine", 0)
      .hint("enum=(0:Irradiance Map; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), "
            "displayName=(Primary Engine)").bind(&F::primaryEngine);
  f.Float("primary_multiplier", 1.0f)
      .hint("enable=(::on!=0), displayName=(Primary Multiplier), minValue=(0.0), maxValue=(1.0), spinStep=(0.05)")
      .bind(&F::primaryMultiplier);
  f.Int("secondary_engine", 2)
      .hint("enum=(0:None; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), displayName=(Secondary "
            "Engine)").bind(&F::secondaryEngine);
  // Enabled when GI is on and a secondary engine is chosen, as the multiplier has nothing to scale
  // when secondary_engine is 0.
  f.Float("secondary_multiplier", 1.0f)
      .hint("enable=(::on!=0, ::secondary_engine!=0), displayName=(Secondary Multiplier), minValue=(0.0), "
            "maxValue=(1.0), spinStep=(0.05)").bind(&F::secondaryMultiplier);
  f.Bool("ray_distance_on", false).hint("displayName=(Ray Distance On)").bind(&F::rayDistanceOn);
  f.Float("ray_distance", 100000.0f)
      .hint("enable=(::ray_distance_on!=0), displayName=(Ray Distance), minValue=(0.0), maxValue=(1e9f), spinStep=(1.0)")
      .bind(&F::rayDistance);
  f.Bool("ao_on", false).hint("displayName=(Ambient Occlusion On)").bind(&F::aoOn);
  f.Float("ao_amount", 0.8f).hint("displayName=(Ambient Occlusion Multiplier)").bind(&F::aoAmount);
  f.Float("ao_radius", 10.0f)
      .hint("enable=(::ao_on!=0), displayName=(Ambient Occlusion Radius), minValue=(0.0), maxValue=(1.0), "
            "spinStep=(0.1)").bind(&F::aoRadius);
  f.Int("ao_subdivs", 8).hint("enable=(::ao_on!=0), displayName=(Ambient Occlusion Subdivs)").bind(&F::aoSubdivs);
}

void SettingsGI::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // Replaces the whole group, so earlier values in it do not survive; the parameters must be
  // evaluated before this copy.
  sdata.gi = gi;
}

}  // namespace TUtils
