#include "raycast/settings/SettingsCameraDof.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsCameraDof::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("on", false, -1, nullptr);
  pd.addParamFloat("aperture", 5.0f, -1, nullptr);
  pd.addParamFloat("center_bias", 0.0f, -1, nullptr);
  pd.addParamFloat("focal_dist", 200.0f, -1, nullptr);
  pd.addParamBool("sides_on", false, -1, nullptr);
  pd.addParamInt("sides_num", 5, -1, nullptr);
  pd.addParamFloat("rotation", 0.0f, -1, nullptr);
  pd.addParamFloat("anisotropy", 0.0f, -1, nullptr);
  pd.addParamInt("subdivs", 8, -1, nullptr);
}

SettingsCameraDof::SettingsCameraDof(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("on", &on);
  paramList->setParamCache("aperture", &aperture);
  paramList->setParamCache("center_bias", &centerBias);
  paramList->setParamCache("focal_dist", &focalDist);
  paramList->setParamCache("sides_on", &sidesOn);
  paramList->setParamCache("sides_num", &sidesNum);
  paramList->setParamCache("rotation", &rotation);
  paramList->setParamCache("anisotropy", &anisotropy);
  paramList->setParamCache("subdivs", &subdivs);
}

void SettingsCameraDof::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  CameraDofFields& d = sdata.dof;
  d.on = on;
  d.subdivs = subdivs;
  d.centerBias = centerBias;
  d.sidesOn = sidesOn;
  d.numSides = sidesNum;
  d.anisotropy = anisotropy;
}

void SettingsCameraDof::setupFrameData(TeskFrameData& fdata) {
  fdata.focalDist = focalDist;
  fdata.aperture = aperture;
  fdata.rotation = rotation;
}

}  // namespace TUtils
