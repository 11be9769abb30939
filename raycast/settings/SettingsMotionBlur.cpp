/*
 * Declares the motion-blur parameters and copies their evaluated values into the sequence data at
 * render set-up. Most go to its motionBlur group; the camera switch and the shutter efficiency go
 * to separate records, each looked up by its interface id.
 */
#include "raycast/settings/SettingsMotionBlur.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsMotionBlur::declareParams(ParamBlock<SettingsMotionBlur> p) {
  using S = SettingsMotionBlur;
  p.Bool("on", false).bind(&S::on);
  p.Int("geom_samples", 2).bind(&S::geomSamples);
  p.Int("low_samples", 1).bind(&S::lowSamples);
  p.Float("duration", 1.0f).bind(&S::duration);
  p.Int("subdivs", 6).bind(&S::subdivs);
  p.Float("bias", 0.0f).bind(&S::bias);
  p.Float("shutter_efficiency", 1.0f).bind(&S::shutterEfficiency);
  p.Float("interval_center", 0.5f).bind(&S::intervalCenter);
  p.Bool("camera_motion_blur", true).bind(&S::cameraMotionBlur);
}

void SettingsMotionBlur::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  MotionBlurFields& m = sdata.motionBlur;
  m.on = on;
  m.geomSamples = geomSamples;
  m.subdivs = subdivs;
  // One parameter feeds both fields, so the default of 6 sets both to 6.
  m.subdivs2 = subdivs;
  m.lowSamples = lowSamples;
  m.duration = duration;
  m.intervalCenter = intervalCenter;
  m.bias = bias;
  // Each of the two records may be absent on its own; its value is then skipped without a warning.
  if (auto* camera = static_cast<CameraMotionBlurRecord*>(sdata.getInterface(EXT_SDATA_CAMERA_MOTION_BLUR)))
    camera->cameraMotionBlur = cameraMotionBlur ? 1 : 0;
  if (auto* shutter = static_cast<ShutterEfficiencyRecord*>(sdata.getInterface(EXT_SDATA_SHUTTER_EFFICIENCY)))
    shutter->shutterEfficiency = shutterEfficiency;
}

}  // namespace TUtils
