#include "raycast/settings/SettingsImageSampler.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsImageSampler::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("type", 0, -1,
                 "The type of the image sampler (0 - fixed rate, 1 - adaptive DMC, 2 - adaptive subdivision)",
                 "enum=(0:Fixed rate; 1:Adaptive DMC; 2:Adaptive subdivision;), displayName=(Sampler Type)");
  pd.addParamInt("fixed_subdivs", 1, -1, "Subdivs value for the fixed sampler", "enable=(::type=0), displayName=(Subdivs)");
  pd.addParamBool("fixed_per_pixel_filtering", false, -1, "true to enable per-pixel filtering for the fixed sampler",
                  "enable=(::type=0), displayName=(Per-pixel filtering)");
  pd.addParamInt("dmc_minSubdivs", 1, -1, "Min. subdivs value for the adaptive DMC image sampler",
                 "enable=(::type=1), displayName=(Min subdivs)");
  pd.addParamInt("dmc_maxSubdivs", 4, -1, "Max. subdivs value for the adaptive DMC image sampler",
                 "enable=(::type=1), displayName=(Max subdivs)");
  pd.addParamFloat("dmc_threshold", 0.01f, -1, "Color threshold for the adaptive DMC image sampler",
                   "enable=(::type=1), displayName=(Threshold)");
  pd.addParamBool("dmc_show_samples", false, -1, "true to show the samples for the adaptive DMC image sampler",
                  "enable=(::type=1), displayName=(Show samples)");
  pd.addParamBool("dmc_per_pixel_filtering", false, -1,
                  "true to enable per-pixel filtering for the adaptive DMC image sampler",
                  "enable=(::type=1), displayName=(Per-pixel filtering)");
  pd.addParamInt("subdivision_minRate", -1, -1, nullptr, "enable=(::type=2), displayName=(Min rate)");
  pd.addParamInt("subdivision_maxRate", 2, -1, nullptr, "enable=(::type=2), displayName=(Max rate)");
  pd.addParamBool("subdivision_jitter", true, -1, nullptr, "enable=(::type=2), displayName=(Jitter)");
  pd.addParamFloat("subdivision_threshold", 0.15f, -1, nullptr, "enable=(::type=2), displayName=(Threshold)");
  pd.addParamBool("subdivision_edges", false, -1, nullptr, "enable=(::type=2), displayName=(Edges)");
  pd.addParamBool("subdivision_normals", false, -1, nullptr, "enable=(::type=2), displayName=(Normals)");
  pd.addParamFloat("subdivision_normals_threshold", 0.1f, -1, nullptr,
                   "enable=(::type=2), displayName=(Normals threshold)");
  pd.addParamBool("subdivision_show_samples", false, -1, nullptr, "enable=(::type=2), displayName=(Show samples)");
}

SettingsImageSampler::SettingsImageSampler(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("type", &type);
  paramList->setParamCache("fixed_subdivs", &fixedSubdivs);
  paramList->setParamCache("fixed_per_pixel_filtering", &fixedPerPixelFiltering);
  paramList->setParamCache("dmc_minSubdivs", &dmcMinSubdivs);
  paramList->setParamCache("dmc_maxSubdivs", &dmcMaxSubdivs);
  paramList->setParamCache("dmc_show_samples", &dmcShowSamples);
  paramList->setParamCache("dmc_per_pixel_filtering", &dmcPerPixelFiltering);
  paramList->setParamCache("subdivision_minRate", &subdivisionMinRate);
  paramList->setParamCache("subdivision_maxRate", &subdivisionMaxRate);
  paramList->setParamCache("subdivision_jitter", &subdivisionJitter);
  paramList->setParamCache("subdivision_edges", &subdivisionEdges);
  paramList->setParamCache("subdivision_normals", &subdivisionNormals);
  paramList->setParamCache("subdivision_show_samples", &subdivisionShowSamples);
  paramList->setParamCache("dmc_threshold", &dmcThreshold);
  paramList->setParamCache("subdivision_threshold", &subdivisionThreshold);
  paramList->setParamCache("subdivision_normals_threshold", &subdivisionNormalsThreshold);
}

void SettingsImageSampler::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  ImageSamplerFields& s = sdata.imageSampler;
  int filtering = 1;
  if (type == 0) filtering = fixedPerPixelFiltering ? 2 : 1;
  else if (type == 1) filtering = dmcPerPixelFiltering ? 2 : 1;
  s.perPixelFilteringMode = filtering;
  s.type = type;
  s.fixedSubdivs = fixedSubdivs;
  s.dmcMinSubdivs = dmcMinSubdivs;
  s.dmcMaxSubdivs = dmcMaxSubdivs;
  s.dmcThreshold = dmcThreshold;
  s.subdivisionMinRate = subdivisionMinRate;
  s.subdivisionMaxRate = subdivisionMaxRate;
  s.subdivisionThreshold = subdivisionThreshold;
  s.subdivisionJitter = subdivisionJitter;
  s.showSamples = type == 1 ? dmcShowSamples : type == 2 ? subdivisionShowSamples : 0;
  s.subdivisionEdges = subdivisionEdges;
  s.subdivisionNormals = subdivisionNormals;
  s.subdivisionNormalsThreshold = subdivisionNormalsThreshold;
}

}  // namespace TUtils
