#include "raycast/settings/SettingsGI.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsGI::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("on", false, -1, nullptr, "displayName=(On)");
  pd.addParamBool("refract_caustics", true, -1, nullptr, "enable=(::on!=0), displayName=(Refractive Caustics)");
  pd.addParamBool("reflect_caustics", false, -1, nullptr, "enable=(::on!=0), displayName=(Reflective Caustics)");
  pd.addParamFloat("saturation", 1.0f, -1, nullptr, "enable=(::on!=0), displayName=(Saturation)");
  pd.addParamFloat("contrast", 1.0f, -1, nullptr, "enable=(::on!=0), displayName=(Contrast)");
  pd.addParamFloat("contrast_base", 0.5f, -1, nullptr, "enable=(::on!=0), displayName=(Contrast Base)");
  pd.addParamInt("primary_engine", 0, -1, nullptr,
                 "enum=(0:Irradiance Map; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), "
                 "displayName=(Primary Engine)");
  pd.addParamFloat("primary_multiplier", 1.0f, -1, nullptr,
                   "enable=(::on!=0), displayName=(Primary Multiplier), minValue=(0.0), maxValue=(1.0), "
                   "spinStep=(0.05)");
  pd.addParamInt("secondary_engine", 2, -1, nullptr,
                 "enum=(0:None; 1:Photon Map; 2:Brute force; 3:Light Cache;), enable=(::on!=0), "
                 "displayName=(Secondary Engine)");
  pd.addParamFloat("secondary_multiplier", 1.0f, -1, nullptr,
                   "enable=(::on!=0, ::secondary_engine!=0), displayName=(Secondary Multiplier), minValue=(0.0), "
                   "maxValue=(1.0), spinStep=(0.05)");
  pd.addParamBool("ray_distance_on", false, -1, nullptr, "displayName=(Ray Distance On)");
  pd.addParamFloat("ray_distance", 100000.0f, -1, nullptr,
                   "enable=(::ray_distance_on!=0), displayName=(Ray Distance), minValue=(0.0), maxValue=(1e9f), "
                   "spinStep=(1.0)");
  pd.addParamBool("ao_on", false, -1, nullptr, "displayName=(Ambient Occlusion On)");
  pd.addParamFloat("ao_amount", 0.8f, -1, nullptr, "displayName=(Ambient Occlusion Multiplier)");
  pd.addParamFloat("ao_radius", 10.0f, -1, nullptr,
                   "enable=(::ao_on!=0), displayName=(Ambient Occlusion Radius), minValue=(0.0), maxValue=(1.0), "
                   "spinStep=(0.1)");
  pd.addParamInt("ao_subdivs", 8, -1, nullptr, "enable=(::ao_on!=0), displayName=(Ambient Occlusion Subdivs)");
}

SettingsGI::SettingsGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("on", &on);
  paramList->setParamCache("refract_caustics", &refractCaustics);
  paramList->setParamCache("reflect_caustics", &reflectCaustics);
  paramList->setParamCache("primary_engine", &primaryEngine);
  paramList->setParamCache("secondary_engine", &secondaryEngine);
  paramList->setParamCache("ray_distance_on", &rayDistanceOn);
  paramList->setParamCache("ao_on", &aoOn);
  paramList->setParamCache("ao_subdivs", &aoSubdivs);
  paramList->setParamCache("saturation", &saturation);
  paramList->setParamCache("contrast", &contrast);
  paramList->setParamCache("contrast_base", &contrastBase);
  paramList->setParamCache("primary_multiplier", &primaryMultiplier);
  paramList->setParamCache("secondary_multiplier", &secondaryMultiplier);
  paramList->setParamCache("ray_distance", &rayDistance);
  paramList->setParamCache("ao_amount", &aoAmount);
  paramList->setParamCache("ao_radius", &aoRadius);
}

void SettingsGI::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  GIFields& g = sdata.gi;
  g.on = on;
  g.refractCaustics = refractCaustics;
  g.reflectCaustics = reflectCaustics;
  g.saturation = saturation;
  g.contrast = contrast;
  g.contrastBase = contrastBase;
  g.primaryEngine = primaryEngine;
  g.primaryMultiplier = primaryMultiplier;
  g.secondaryEngine = secondaryEngine;
  g.secondaryMultiplier = secondaryMultiplier;
  g.aoOn = aoOn;
  g.aoRadius = aoRadius;
  g.aoSubdivs = aoSubdivs;
  g.aoAmount = aoAmount;
  g.rayDistanceOn = rayDistanceOn;
  g.rayDistance = rayDistance;
}

}  // namespace TUtils
