#include "raycast/settings/SettingsCamera.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsCamera::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("type", 0, -1,
                 "Camera type: 0 - default, 1 - spherical, 2 - cylindrical point, 3 - cylindrical ortho, 4 - box, 5 - "
                 "fish-eye, 6 - warped spherical, 7 - orthogonal, 8 - pinhole");
  pd.addParamFloat("height", 400.0f, -1, "Height of the cylindrical (ortho) camera");
  pd.addParamFloat("dist", 2.0f, -1, "Applies only to fish-eye camera. Controls distance to the sphere center");
  pd.addParamFloat("fov", 0.7853982f, -1, "Field of view; if negative, the field of view will not be modified");
  pd.addParamBool("auto_fit", true, -1, "The auto-fit option of the fish-eye camera");
  pd.addParamFloat("curve", 1.0f, -1,
                   "Controls the way the rendered images is warped. Applies only to fish-eye camera");
  pd.addParamBool("dont_affect_settings", false, -1,
                  "This is here so we can suppress a SettingsCamera node from affecting the main TeskRenderer "
                  "sequence and frame data.");
}

SettingsCamera::SettingsCamera(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("type", &type);
  paramList->setParamCache("height", &height);
  paramList->setParamCache("dist", &dist);
  paramList->setParamCache("fov", &fov);
  paramList->setParamCache("auto_fit", &autoFit);
  paramList->setParamCache("curve", &curve);
  paramList->setParamCache("dont_affect_settings", &dontAffectSettings);
}

PluginInterface* SettingsCamera::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_SETUP_FOR_PROJECTION) return &projection;
  return TeskRenderSettings::getInterface(id);
}

void SettingsCamera::writeSequence(TeskSequenceData& sdata) { sdata.cameraType = type; }

void SettingsCamera::writeFrame(TeskFrameData& fdata) {
  fdata.camera.height = height;
  fdata.camera.autoFit = autoFit;
  fdata.camera.dist = dist;
  fdata.camera.curve = curve;
  // Only a given, non-negative value replaces the core's own field of view
  // (the comparison also rejects not-a-number).
  if (isGiven("fov") && fov >= 0.0f) fdata.fov = fov;
}

void SettingsCamera::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (!dontAffectSettings) writeSequence(sdata);
}

void SettingsCamera::setupFrameData(TeskFrameData& fdata) {
  if (!dontAffectSettings) writeFrame(fdata);
}

void SettingsCamera::Projection::setupSequenceData(TeskSequenceData& sdata) {
  owner.evaluateParams();
  owner.writeSequence(sdata);
}

void SettingsCamera::Projection::setupFrameData(TeskFrameData& fdata) { owner.writeFrame(fdata); }

}  // namespace TUtils
