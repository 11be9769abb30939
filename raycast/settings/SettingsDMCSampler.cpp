#include "raycast/settings/SettingsDMCSampler.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsDMCSampler::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("time_dependent", false, -1, nullptr, "displayName=(Time dependent)");
  pd.addParamFloat("adaptive_amount", 0.85f, -1, nullptr, "displayName=(Adaptive amount)");
  pd.addParamFloat("adaptive_threshold", 0.005f, -1, nullptr, "displayName=(Adaptive threshold)");
  pd.addParamInt("adaptive_min_samples", 8, -1, nullptr, "displayName=(Adaptive min samples)");
  pd.addParamFloat("subdivs_mult", 1.0f, -1, nullptr, "displayName=(Subdivs multiplier)");
  pd.addParamInt("path_sampler_type", 2, -1, nullptr,
                 "displayName=(Path sampler type); enum=(0: Legacy; 1: Latin super cube; 2: Schlick)");
}

SettingsDMCSampler::SettingsDMCSampler(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("time_dependent", &timeDependent);
  paramList->setParamCache("adaptive_amount", &adaptiveAmount);
  paramList->setParamCache("adaptive_threshold", &adaptiveThreshold);
  paramList->setParamCache("adaptive_min_samples", &adaptiveMinSamples);
  paramList->setParamCache("subdivs_mult", &subdivsMult);
  paramList->setParamCache("path_sampler_type", &pathSamplerType);
}

void SettingsDMCSampler::setupSequenceData(TeskSequenceData& sdata) {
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
