#include "raycast/settings/SettingsIrradianceMap.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsIrradianceMap::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("min_rate", -3, -1, nullptr, "displayName=(Min rate)");
  pd.addParamInt("max_rate", 0, -1, nullptr, "displayName=(Max rate)");
  pd.addParamInt("subdivs", 50, -1, nullptr, "displayName=(Subdivs)");
  pd.addParamInt("interp_samples", 20, -1, nullptr, "displayName=(Interp. samples)");
  pd.addParamInt("calc_interp_samples", 15, -1, nullptr, "displayName=(Calc. interp. samples)");
  pd.addParamInt("interp_frames", 2, -1, nullptr, "displayName=(Interp. frames)");
  pd.addParamFloat("color_threshold", 0.3f, -1, nullptr, "displayName=(Color threshold)");
  pd.addParamFloat("normal_threshold", 0.1f, -1, nullptr, "displayName=(Normal threshold)");
  pd.addParamFloat("distance_threshold", 0.1f, -1, nullptr, "displayName=(Distance threshold)");
  pd.addParamBool("detail_enhancement", false, -1, nullptr, "displayName=(Detail enhancement)");
  pd.addParamFloat("detail_radius", 60.0f, -1, nullptr, "displayName=(Detail radius [px]);enable=(::detail_enhancement=1)");
  pd.addParamFloat("detail_subdivs_mult", 60.0f, -1, nullptr,
                   "displayName=(Detail subdivs mult);enable=(::detail_enhancement=1)");
  pd.addParamInt("detail_scale", 0, -1, nullptr,
                 "displayName=(Detail scale);enable=(::detail_enhancement=1);enum=(0:Screen; 1:World)");
  pd.addParamInt("randomize_samples", 1, -1, nullptr, "displayName=(Randomize samples)");
  pd.addParamInt("interpolation_mode", 1, -1, nullptr,
                 "enum=(0:Weighted average; 1:Least-squares fit; 2:Local Delaunay triangulation; 3:Least-squares "
                 "with Voronoi weights), displayName=(Interpolation mode)");
  pd.addParamInt("lookup_mode", 3, -1, nullptr,
                 "enum=(0:Nearest (draft); 1:Quad-balanced (good); 2:Overlapping (very good/fast); 3:Density-based "
                 "(best)), displayName=(Lookup mode)");
  pd.addParamInt("mode", 0, -1, nullptr,
                 "enum=(0:Single frame; 1:Multiframe incremental; 2:From file; 3:Add to current map; 4:Incremental "
                 "add to current map; 5:Bucket mode), displayName=(Mode)");
  pd.addParamBool("dont_delete", true, -1, nullptr, "displayName=(Don't delete)");
  pd.addParamString("file", "", -1, nullptr, "enable=(::mode=2), displayName=(File)");
  pd.addParamBool("show_samples", false, -1, nullptr, "displayName=(Show samples)");
  pd.addParamBool("show_calc_phase", true, -1, nullptr, "displayName=(Show calc phase)");
  pd.addParamBool("show_direct_light", false, -1, nullptr, "enable=(::show_calc_phase=1), displayName=(Show direct light)");
  pd.addParamBool("multiple_views", false, -1, nullptr, "displayName=(Use camera path)");
  pd.addParamBool("multipass", true, -1, nullptr, "displayName=(Multipass)");
  pd.addParamBool("check_sample_visibility", false, -1, nullptr, "displayName=(Check sample visibility)");
  pd.addParamBool("auto_save", false, -1, nullptr, "displayName=(Auto save)");
  pd.addParamString("auto_save_file", "", -1, nullptr, "enable=(::auto_save=1), displayName=(Auto save file)");
}

SettingsIrradianceMap::SettingsIrradianceMap(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("min_rate", &minRate);
  paramList->setParamCache("max_rate", &maxRate);
  paramList->setParamCache("subdivs", &subdivs);
  paramList->setParamCache("interp_samples", &interpSamples);
  paramList->setParamCache("interp_frames", &interpFrames);
  paramList->setParamCache("calc_interp_samples", &calcInterpSamples);
  paramList->setParamCache("randomize_samples", &randomizeSamples);
  paramList->setParamCache("interpolation_mode", &interpolationMode);
  paramList->setParamCache("lookup_mode", &lookupMode);
  paramList->setParamCache("mode", &mode);
  paramList->setParamCache("dont_delete", &dontDelete);
  paramList->setParamCache("show_samples", &showSamples);
  paramList->setParamCache("show_calc_phase", &showCalcPhase);
  paramList->setParamCache("show_direct_light", &showDirectLight);
  paramList->setParamCache("multiple_views", &multipleViews);
  paramList->setParamCache("multipass", &multipass);
  paramList->setParamCache("check_sample_visibility", &checkSampleVisibility);
  paramList->setParamCache("auto_save", &autoSave);
  paramList->setParamCache("detail_enhancement", &detailEnhancement);
  paramList->setParamCache("detail_scale", &detailScale);
  paramList->setParamCache("color_threshold", &colorThreshold);
  paramList->setParamCache("normal_threshold", &normalThreshold);
  paramList->setParamCache("distance_threshold", &distanceThreshold);
  paramList->setParamCache("detail_radius", &detailRadius);
  paramList->setParamCache("detail_subdivs_mult", &detailSubdivsMult);
  paramList->setParamCache("auto_save_file", &autoSaveFile);
  paramList->setParamCache("file", &file);
}

void SettingsIrradianceMap::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  const char* autoSaveName = heldAutoSaveFile.renew(autoSaveFile);
  const char* fileName = heldFile.renew(file);
  IrradianceMapFields& m = sdata.irradianceMap;
  m.minRate = minRate;
  m.maxRate = maxRate;
  m.subdivs = subdivs;
  m.interpSamples = interpSamples;
  m.calcInterpSamples = calcInterpSamples;
  m.colorThreshold = colorThreshold;
  m.normalThreshold = normalThreshold;
  m.distanceThreshold = distanceThreshold;
  m.showSamples = showSamples;
  m.interpolationMode = interpolationMode;
  m.mode = mode;
  m.dontDelete = dontDelete;
  m.randomizeSamples = randomizeSamples;
  m.showCalcPhase = showCalcPhase;
  m.showDirectLight = showDirectLight;
  m.multipass = multipass;
  m.autoSave = autoSave;
  m.autoSaveFile = autoSaveName;
  m.lookupMode = lookupMode;
  m.checkSampleVisibility = checkSampleVisibility;
  m.alwaysZero = 0;
  m.file = fileName;
  m.detailEnhancement = detailEnhancement;
  m.detailRadius = detailRadius;
  m.detailSubdivsMult = detailSubdivsMult;
  m.detailScale = detailScale;
  m.interpFrames = interpFrames;
  m.multipleViews = multipleViews;
}

}  // namespace TUtils
