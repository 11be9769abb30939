/*
 * Hands the camera parameters to the renderer by two routes, the render settings calls and the
 * nested Projection, which share writeSequence() and writeFrame(). On both routes sequence set-up
 * evaluates the parameters, while frame set-up only copies the members. Sequence set-up therefore
 * has to run before frame set-up.
 */
#include "raycast/settings/SettingsCamera.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsCamera::declareParams(ParamBlock<SettingsCamera> p) {
  using S = SettingsCamera;
  p.Int("type", 0, "Camera type: 0 - default, 1 - spherical, 2 - cylindrical point, 3 - cylindrical ortho, 4 - box, 5 "
                   "- fish-eye, 6 - warped spherical, 7 - orthogonal, 8 - pinhole").bind(&S::type);
  p.Float("height", 400.0f, "Height of the cylindrical (ortho) camera").bind(&S::height);
  p.Float("dist", 2.0f, "Applies only to fish-eye camera. Controls distance to the sphere center").bind(&S::dist);
  p.Float("fov", 0.7853982f, "Field of view; if negative, the field of view will not be modified").bind(&S::fov);
  p.Bool("auto_fit", true, "The auto-fit option of the fish-eye camera").bind(&S::autoFit);
  p.Float("curve", 1.0f, "Controls the way the rendered images is warped. Applies only to fish-eye camera")
      .bind(&S::curve);
  p.Bool("dont_affect_settings", false, "This is here so we can suppress a SettingsCamera node from affecting the main "
                                        "TeskRenderer sequence and frame data.").bind(&S::dontAffectSettings);
}

PluginInterface* SettingsCamera::getInterface(PluginInterfaceId id) {
  // The projection part is a member, so the returned pointer is valid only as long as this
  // settings object.
  if (id == EXT_TESK_SETUP_FOR_PROJECTION) return &projection;
  return TeskRenderSettings::getInterface(id);
}

void SettingsCamera::writeSequence(TeskSequenceData& sdata) { sdata.cameraType = type; }

// The four shape values are written whatever the camera type is; only the field of view is
// conditional.
void SettingsCamera::writeFrame(TeskFrameData& fdata) {
  fdata.camera.height = height;
  fdata.camera.autoFit = autoFit;
  fdata.camera.dist = dist;
  fdata.camera.curve = curve;
  // Only a given, non-negative value replaces the core's own field of view
  // (the comparison also rejects not-a-number).
  if (isGiven(*this, fov) && fov >= 0.0f) fdata.fov = fov;
}

void SettingsCamera::setupSequenceData(TeskSequenceData& sdata) {
  // Evaluated even when the copy is suppressed, so the members are current either way.
  evaluateParams();
  if (!dontAffectSettings) writeSequence(sdata);
}

void SettingsCamera::setupFrameData(TeskFrameData& fdata) {
  // Passes on what the last evaluation left in the members; a parameter change after that does not
  // show here.
  if (!dontAffectSettings) writeFrame(fdata);
}

void SettingsCamera::Projection::setupSequenceData(TeskSequenceData& sdata) {
  // Evaluates for itself, so this route does not depend on the render settings route having run
  // first.
  owner.evaluateParams();
  owner.writeSequence(sdata);
}

void SettingsCamera::Projection::setupFrameData(TeskFrameData& fdata) { owner.writeFrame(fdata); }

}  // namespace TUtils
