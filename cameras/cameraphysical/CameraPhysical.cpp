/*
 * Publishes the camera's parameters as a plug-in and passes them on to the PhysicalCamera it
 * holds. The set-up calls go through refresh first, which hands the camera a pointer to values and
 * evaluates them at the wanted time, so later hooks read what the last refresh left there. Both
 * frame set-ups, the plug-in's own and the nested Projection's, share frameSetup to get the field
 * of view. renderBegin belongs before them, since it stores the renderer that frameSetup passes
 * on.
 */
#include "cameras/cameraphysical/CameraPhysical.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

// The defaults stand a second time as the initialisers of CameraPhysicalParams, from which
// evalLensParams takes its replacements for unusable values, so a default changed here has to
// change there too.
void CameraPhysical::declareParams(ParamBlock<CameraPhysical> p) {
  using R = CameraPhysicalParams;
  auto v = p.record(&CameraPhysical::values);
  v.Int("type", 0, "0-still camera; 1-movie camera; 2- video camera").bind(&R::type);
  v.Float("film_width", 36, "film gate in mm").bind(&R::filmWidth);
  v.Float("focal_length", 40, "focal length in mm").bind(&R::focalLength);
  v.Float("zoom_factor", 1, "zoom factor").bind(&R::zoomFactor);
  v.Float("distortion", 0, "distortion").bind(&R::distortion);
  v.Int("distortion_type", 0, "0-quadratic; 1-cubic; 2-lens file; 3-texture").bind(&R::distortionType);
  v.Float("f_number", 8, "f-stop").bind(&R::fNumber);
  v.Float("lens_shift", 0, "lens shift").bind(&R::lensShift);
  v.Float("shutter_speed", 300, "the shutter speed").bind(&R::shutterSpeed);
  v.Float("shutter_angle", 180, "shutter angle in degrees").bind(&R::shutterAngle);
  v.Float("shutter_offset", 0, "shutter offset in degrees").bind(&R::shutterOffset);
  v.Float("latency", 0).bind(&R::latency);
  v.Float("ISO", 200).bind(&R::iso);
  v.Bool("specify_focus", false).bind(&R::specifyFocus);
  v.Float("focus_distance", 200, "focus distance in mm").bind(&R::focusDistance);
  v.Bool("targeted", true, "1-specify a target distance; 0-target distance not specified").bind(&R::targeted);
  v.Float("target_distance", 200, "target distance").bind(&R::targetDistance);
  v.Float("dof_display_threshold", 0.001f, "display threshold for depth-of-field").bind(&R::dofDisplayThreshold);
  // Switching this off sets the gain to (1, 1, 1), which drops the white balance along with the
  // ISO, f-number and shutter terms.
  v.Bool("exposure", true, "1- exposure color correction; 0-disable exposure color correction").bind(&R::exposure);
  v.Color("white_balance", Color(1, 1, 1)).bind(&R::whiteBalance);
  v.Float("vignetting", 1, "Strength of vignetting effect").bind(&R::vignetting);
  // While this is off the lens gets a blade count of 0, whatever blades_num says.
  v.Bool("blades_enable", false, "1- enable Bokeh effects; 0- disable Bokeh effects").bind(&R::bladesEnable);
  v.Int("blades_num", 5, "number of blades - 0 means its disabled").bind(&R::bladesNum);
  v.Float("blades_rotation", 0, "blade rotation in radians").bind(&R::bladesRotation);
  v.Float("center_bias", 0, "center bias").bind(&R::centerBias);
  v.Float("anisotropy", 0, "Bokeh anisotropy").bind(&R::anisotropy);
  v.Bool("use_dof", false).bind(&R::useDof);
  v.Bool("use_moblur", false).bind(&R::useMoblur);
  v.Int("subdivs", 6).bind(&R::subdivs);
  v.Bool("dont_affect_settings", false,
         "This is here so we can suppress a PhysicalCamera node from affecting the main TeskRenderer sequence and "
         "frame data.")
      .bind(&R::dontAffectSettings);
  v.String("lens_file", "", "LENS file with camera lens-type image distortion description").bind(&R::lensFile);
  v.Bool("specify_fov", false, "true to use explicit field of view and false to use the focal length")
      .bind(&R::specifyFov);
  v.Float("fov", 1.5707964f, "the FOV value (in radians) to use when specify_fov is true").bind(&R::fov);
  v.Float("horizontal_shift", 0, "the horizontal lens shift").bind(&R::horizontalShift);
  v.Float("horizontal_offset", 0, "The horizontal offset").bind(&R::horizontalOffset);
  v.Float("vertical_offset", 0, "The vertical offset").bind(&R::verticalOffset);
  v.Texture("distortion_tex").bind(&R::distortionTex);
}

CameraPhysical::CameraPhysical(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}

CameraPhysical::~CameraPhysical() = default;

// The projection interface is a member object: the pointer lives as long as the plug-in and is not
// the caller's to delete.
PluginInterface* CameraPhysical::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_SETUP_FOR_PROJECTION) return &projection;
  return TeskRenderSettings::getInterface(id);
}

// The members are bound after the constructor, so the camera learns of the
// values and the list at the first call that needs them.
void CameraPhysical::refresh(double time) {
  if (!attached) {
    camera.attach(&values, paramList, getPluginName());
    attached = true;
  }
  // Runs on each call, not just the first, because the values may differ from one time to the
  // next.
  if (paramList) paramList->cacheParams(time);
}

// With dont_affect_settings the plug-in drives its camera itself, and only
// once a projection set-up gave the camera records of its own: without them
// the camera's hooks would write the core's records after all.
bool CameraPhysical::drivesCamera() const {
  return values.dontAffectSettings && camera.sequenceDataOverride && camera.frameDataOverride;
}

void CameraPhysical::renderBegin(TeskRenderer* r) {
  renderer = r;
  // Has to precede drivesCamera, which reads dontAffectSettings from the refreshed values.
  refresh(0);
  if (drivesCamera()) camera.renderBegin(r);
}

// Closes whichever route was used: a self-driven camera gets its own renderEnd, otherwise the
// renderer's setCameraRaySampler is called with this camera. The renderer pointer is dropped last,
// so it is null outside a render.
void CameraPhysical::renderEnd(TeskRenderer* r) {
  if (values.dontAffectSettings) {
    if (drivesCamera()) camera.renderEnd(r);
  } else if (r) {
    r->setCameraRaySampler(nullptr, 1, &camera);
  }
  renderer = nullptr;
}

void CameraPhysical::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  if (drivesCamera()) camera.frameBegin(r);
}

void CameraPhysical::frameEnd(TeskRenderer* r) {
  if (drivesCamera()) camera.frameEnd(r);
}

void CameraPhysical::setupSequenceData(TeskSequenceData& sdata) {
  refresh(0);
  if (!values.dontAffectSettings) sdata.camera = &camera;
}

void CameraPhysical::setupFrameData(TeskFrameData& fdata) {
  refresh(fdata.t);
  if (!values.dontAffectSettings) frameSetup(fdata);
}

// Outside a render the stored renderer is null, and the camera then works with the default units
// and 30 frames per second.
void CameraPhysical::frameSetup(TeskFrameData& fdata) {
  LensParams p;
  camera.updateLensParams(fdata.t, p, renderer);
  fdata.fov = camera.computeFov(fdata.t, p, renderer, 0);
}

// Ignores dontAffectSettings, as the caller passes records of its own. The camera keeps their
// addresses, so they must outlive the hooks that write to them.
void CameraPhysical::Projection::setupSequenceData(TeskSequenceData& sdata) {
  owner.refresh(0);
  sdata.camera = &owner.camera;
  owner.camera.sequenceDataOverride = &sdata;
}

void CameraPhysical::Projection::setupFrameData(TeskFrameData& fdata) {
  owner.refresh(fdata.t);
  owner.frameSetup(fdata);
  owner.camera.frameDataOverride = &fdata;
}

namespace {
// Defined before libDesc, which takes its address; objects in one source file are constructed in
// the order they are written.
PluginClassDesc<CameraPhysical> cameraPhysicalDesc(2007012401, "CameraPhysical", {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS});
SingleLibDesc libDesc("CameraPhysical", "Tesk physical camera", &cameraPhysicalDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
