/*
 * Declares one set of parameters for each of the three samplers and copies them all into the
 * sequence data, whichever sampler is chosen. The filtering mode and the sample display have a
 * single field each there, so setupSequenceData derives them from the parameters of the chosen
 * type.
 */
#include "raycast/settings/SettingsImageSampler.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsImageSampler::declareParams(ParamBlock<SettingsImageSampler> p) {
  using S = SettingsImageSampler;
  // This value decides which parameters below are enabled, through the type number in their hints.
  // Renumbering the samplers means changing those hints and the tests in setupSequenceData
  // together.
  p.Int("type", 0, "The type of the image sampler (0 - fixed rate, 1 - adaptive DMC, 2 - adaptive subdivision)")
      .hint("enum=(0:Fixed rate; 1:Adaptive DMC; 2:Adaptive subdivision;), displayName=(Sampler Type)").bind(&S::type);
  p.Int("fixed_subdivs", 1, "Subdivs value for the fixed sampler")
      .hint("enable=(::type=0), displayName=(Subdivs)").bind(&S::fixedSubdivs);
  p.Bool("fixed_per_pixel_filtering", false, "true to enable per-pixel filtering for the fixed sampler")
      .hint("enable=(::type=0), displayName=(Per-pixel filtering)").bind(&S::fixedPerPixelFiltering);
  p.Int("dmc_minSubdivs", 1, "Min. subdivs value for the adaptive DMC image sampler")
      .hint("enable=(::type=1), displayName=(Min subdivs)").bind(&S::dmcMinSubdivs);
  p.Int("dmc_maxSubdivs", 4, "Max. subdivs value for the adaptive DMC image sampler")
      .hint("enable=(::type=1), displayName=(Max subdivs)").bind(&S::dmcMaxSubdivs);
  p.Float("dmc_threshold", 0.01f, "Color threshold for the adaptive DMC image sampler")
      .hint("enable=(::type=1), displayName=(Threshold)").bind(&S::dmcThreshold);
  p.Bool("dmc_show_samples", false, "true to show the samples for the adaptive DMC image sampler")
      .hint("enable=(::type=1), displayName=(Show samples)").bind(&S::dmcShowSamples);
  p.Bool("dmc_per_pixel_filtering", false, "true to enable per-pixel filtering for the adaptive DMC image sampler")
      .hint("enable=(::type=1), displayName=(Per-pixel filtering)").bind(&S::dmcPerPixelFiltering);
  p.Int("subdivision_minRate", -1).hint("enable=(::type=2), displayName=(Min rate)").bind(&S::subdivisionMinRate);
  p.Int("subdivision_maxRate", 2).hint("enable=(::type=2), displayName=(Max rate)").bind(&S::subdivisionMaxRate);
  p.Bool("subdivision_jitter", true).hint("enable=(::type=2), displayName=(Jitter)").bind(&S::subdivisionJitter);
  p.Float("subdivision_threshold", 0.15f)
      .hint("enable=(::type=2), displayName=(Threshold)").bind(&S::subdivisionThreshold);
  p.Bool("subdivision_edges", false).hint("enable=(::type=2), displayName=(Edges)").bind(&S::subdivisionEdges);
  p.Bool("subdivision_normals", false).hint("enable=(::type=2), displayName=(Normals)").bind(&S::subdivisionNormals);
  // Enabled by the sampler type alone, so it can be edited even while subdivision_normals is off.
  p.Float("subdivision_normals_threshold", 0.1f)
      .hint("enable=(::type=2), displayName=(Normals threshold)").bind(&S::subdivisionNormalsThreshold);
  p.Bool("subdivision_show_samples", false)
      .hint("enable=(::type=2), displayName=(Show samples)").bind(&S::subdivisionShowSamples);
}

void SettingsImageSampler::setupSequenceData(TeskSequenceData& sdata) {
  // Must come first, because the derived values below branch on the evaluated type and flags.
  evaluateParams();
  ImageSamplerFields& s = sdata.imageSampler;
  // The value 1 stands for type 2, which has no filtering parameter, and for an unknown type. Type
  // 1 with dmc_per_pixel_filtering on gives 2, while type 2 gives 1 even if both flags are on.
  int filtering = 1;
  if (type == 0) filtering = fixedPerPixelFiltering ? 2 : 1;
  else if (type == 1) filtering = dmcPerPixelFiltering ? 2 : 1;
  s.perPixelFilteringMode = filtering;
  s.type = type;
  // From here the settings of the unselected samplers are copied too, so the reader of these
  // fields has to go by the type.
  s.fixedSubdivs = fixedSubdivs;
  s.dmcMinSubdivs = dmcMinSubdivs;
  s.dmcMaxSubdivs = dmcMaxSubdivs;
  s.dmcThreshold = dmcThreshold;
  s.subdivisionMinRate = subdivisionMinRate;
  s.subdivisionMaxRate = subdivisionMaxRate;
  s.subdivisionThreshold = subdivisionThreshold;
  s.subdivisionJitter = subdivisionJitter;
  // Takes the flag of the chosen sampler and ignores the other: type 2 with just dmc_show_samples
  // on gives 0. The fixed sampler has no such parameter and gives 0 as well.
  s.showSamples = type == 1 ? dmcShowSamples : type == 2 ? subdivisionShowSamples : 0;
  s.subdivisionEdges = subdivisionEdges;
  s.subdivisionNormals = subdivisionNormals;
  s.subdivisionNormalsThreshold = subdivisionNormalsThreshold;
}

}  // namespace TUtils
