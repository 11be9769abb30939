#include "raycast/settings/SettingsMotionBlur.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsMotionBlur::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("on", false, -1, nullptr);
  pd.addParamInt("geom_samples", 2, -1, nullptr);
  pd.addParamInt("low_samples", 1, -1, nullptr);
  pd.addParamFloat("duration", 1.0f, -1, nullptr);
  pd.addParamInt("subdivs", 6, -1, nullptr);
  pd.addParamFloat("bias", 0.0f, -1, nullptr);
  pd.addParamFloat("shutter_efficiency", 1.0f, -1, nullptr);
  pd.addParamFloat("interval_center", 0.5f, -1, nullptr);
  pd.addParamBool("camera_motion_blur", true, -1, nullptr);
}

SettingsMotionBlur::SettingsMotionBlur(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("on", &on);
  paramList->setParamCache("geom_samples", &geomSamples);
  paramList->setParamCache("low_samples", &lowSamples);
  paramList->setParamCache("duration", &duration);
  paramList->setParamCache("subdivs", &subdivs);
  paramList->setParamCache("bias", &bias);
  paramList->setParamCache("shutter_efficiency", &shutterEfficiency);
  paramList->setParamCache("interval_center", &intervalCenter);
  paramList->setParamCache("camera_motion_blur", &cameraMotionBlur);
}

void SettingsMotionBlur::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  MotionBlurFields& m = sdata.motionBlur;
  m.on = on;
  m.geomSamples = geomSamples;
  m.subdivs = subdivs;
  m.subdivs2 = subdivs;
  m.lowSamples = lowSamples;
  m.duration = duration;
  m.intervalCenter = intervalCenter;
  m.bias = bias;
  if (auto* camera = static_cast<CameraMotionBlurRecord*>(sdata.getInterface(EXT_SDATA_CAMERA_MOTION_BLUR)))
    camera->cameraMotionBlur = cameraMotionBlur ? 1 : 0;
  if (auto* shutter = static_cast<ShutterEfficiencyRecord*>(sdata.getInterface(EXT_SDATA_SHUTTER_EFFICIENCY)))
    shutter->shutterEfficiency = shutterEfficiency;
}

}  // namespace TUtils
