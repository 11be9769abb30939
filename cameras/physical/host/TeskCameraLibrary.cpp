// teskphysicalcamera2011: the physical camera's class descriptor, its block
// of 49 parameters in five rollouts, the library's strings and its entry
// points.
#include "cameras/physical/host/TeskCamera.h"
#include "cameras/physical/host/TeskCameraDialog.h"
#include "cameras/physical/host/TeskCameraRollouts.h"
#include "cameras/physical/host/TeskCameraCreate.h"
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/trender/InitPBlockDesc.h"

#include <new>

namespace {

// Describes the camera class to the host and links its creation to the shared create mode. The
// object is a file-level constant in effect: the parameter block, the class table and
// TeskCamera::classDesc() all refer to this one instance, so its address has to stay valid while
// the library is loaded.
class CameraClassDesc : public hostkit::HostClassDesc {
public:
  // The class ID is what scene files store to find the class again, so changing either half would
  // cut existing scenes off from this camera. SetThing() and makeCamera() rely on the same ID, the
  // first before it casts to TeskCamera and the second to ask for a new instance.
  CameraClassDesc()
      : HostClassDesc({"TeskPhysicalCamera", Class_ID(0x405e3fee, 0x4f6513be), CAMERA_CLASS_ID, "Tesk",
                       "TeskPhysicalCamera"}) {}
  // Without memory this yields null instead of throwing an exception into the host; makeCamera()
  // tests for that null. The argument is ignored, so a camera made while loading a file is
  // constructed just like a new one.
  Animatable* Create(BOOL) override { return new (std::nothrow) TeskCamera; }
  // Interactive creation goes through the library's mode, which places nodes itself, rather than
  // through the mouse callback that TeskCamera returns for the host's own creation.
  int BeginCreate(Interface* i) override { return TeskCameraCreateMode::instance().begin(i); }
  // Goes to the same mode object as BeginCreate(), so the mode that was begun is the one that
  // ends.
  int EndCreate(Interface* i) override { return TeskCameraCreateMode::instance().end(i); }
};

// Objects in one source file are constructed from top to bottom. The descriptor therefore stands
// above the class table and the parameter block, which both take its address.
CameraClassDesc cameraDesc;
// The count and the lookup exported at the end both read this table, so a class added here is
// reported by both without further edits.
const hostkit::ClassTable classes{&cameraDesc};

// The rollouts' title strings.
enum CameraTitle { kBasicTitle = 30, kBokehTitle, kSamplingTitle, kDistortionTitle, kMiscTitle };
// The drop-down lists' strings.
enum CameraText {
  // These numbers share one space with the rollout titles, 30 to 34, because both sets are
  // registered under the same module. A new text needs a number that neither list uses.
  kStillCam = 2, kMovieCam = 3, kVideoCam = 4, kQuadratic = 7, kCubic = 8, kCustom = 10, kNeutral = 11,
  kDaylight = 12, kD75 = 13, kD65 = 14, kD55 = 15, kD50 = 16, kSelected = 17, kAlways = 18, kNever = 19,
  kTexture = 20, kTemperature = 22, kLensFile = 105,
};
// The lens file's asset type.
constexpr int kLensAssetType = 1;
// Typed as double because the block descriptor takes its arguments through a variable list: a
// spinner's scale has to arrive with the same type as the literal scales 1.0 and 0.1 used
// elsewhere in it.
constexpr double kAuto = SPIN_AUTOSCALE;
// The block receives this colour by address, so it is a lasting object and is constructed before
// the block.
const Color kWhiteBalanceDefault(1, 1, 1);

// The arguments are read by position and type: 5 maps of id, dialog, title, flags and procedure,
// then parameters each closed by p_end, and a last p_end for the whole. Float values need their
// decimal point, since 36 in place of 36.0 would be misread. A list box's count must match its
// strings: the white balance list has 8, indexed 0 to 7, so default 4 is D65. Control ids are
// unique only within a dialog; 1055 occurs in three. Parameters without p_ui, such as legacy_ISO,
// have no control.
ParamBlockDesc2 cameraParams(0, "TeskPhysicalCamera Parameters", 0, &cameraDesc,
  P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0, 5,
  kBasicMap, kBasicDialog, kBasicTitle, 0, 0, static_cast<ParamMap2UserDlgProc*>(&cameraDlgProc()),
  kBokehMap, kBokehDialog, kBokehTitle, 0, 0, nullptr,
  kSamplingMap, kSamplingDialog, kSamplingTitle, 0, 0, nullptr,
  kDistortionMap, kDistortionDialog, kDistortionTitle, 0, 0, static_cast<ParamMap2UserDlgProc*>(&cameraDlgProc()),
  kMiscMap, kMiscDialog, kMiscTitle, 0, 0, nullptr,
  pc_targeted, "targeted", TYPE_BOOL, 0, 0, p_default, 1, p_ui, kBasicMap, TYPE_SINGLECHEKBOX, 1005, p_end,
  pc_film_width, "film_width", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 36.0, p_range, 0.0, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1003, 1004, kAuto, p_end,
  pc_focal_length, "focal_length", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 40.0, p_range, 1e-6, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1009, 1010, kAuto, p_end,
  pc_specify_fov, "specify_fov", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kBasicMap, TYPE_SINGLECHEKBOX, 1098, p_end,
  pc_fov, "fov", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 10.0, p_range, 0.0, 180.0,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1100, 1101, 1.0, p_end,
  pc_zoom_factor, "zoom_factor", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 1e-6, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1012, 1013, kAuto, p_end,
  pc_horizontal_offset, "horizontal_offset", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1064, 1065, kAuto, p_end,
  pc_vertical_offset, "vertical_offset", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1067, 1068, kAuto, p_end,
  pc_distortion, "distortion", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, kDistortionMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1015, 1016, kAuto, p_end,
  pc_distortion_type, "distortion_type", TYPE_INT, 0, 0, p_default, 0,
    p_ui, kDistortionMap, TYPE_INTLISTBOX, 1055, 4, kQuadratic, kCubic, kLensFile, kTexture, p_end,
  pc_lens_file, "lens_file", TYPE_FILENAME, 0, 0, p_default, "", p_assetTypeID, kLensAssetType,
    p_ui, kDistortionMap, TYPE_EDITBOX, 1085, p_end,
  pc_distortion_map, "distortion_map", TYPE_TEXMAP, 0, 0, p_ui, kDistortionMap, TYPE_TEXMAPBUTTON, 1097, p_end,
  pc_f_number, "f_number", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 8.0, p_range, 0.01, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1018, 1019, kAuto, p_end,
  pc_target_distance, "target_distance", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 200.0, p_range, 1e-6, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1021, 1022, kAuto, p_end,
  pc_lens_shift, "lens_shift", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e9, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1050, 1051, kAuto, p_end,
  pc_lens_shift_auto, "lens_shift_auto", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 0, p_end,
  pc_lens_horShift, "lens_horShift", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e9, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1061, 1062, kAuto, p_end,
  pc_specify_focus, "specify_focus", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 0,
    p_ui, kBasicMap, TYPE_SINGLECHEKBOX, 1024, p_end,
  pc_focus_distance, "focus_distance", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 200.0, p_range, 1e-6, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1026, 1027, kAuto, p_end,
  pc_dof_display_thresh, "dof_display_thresh", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.001, p_range, 1e-9, 1e9,
    p_end,
  pc_exposure, "exposure", TYPE_BOOL, 0, 0, p_default, 1, p_ui, kBasicMap, TYPE_SINGLECHEKBOX, 1029, p_end,
  pc_vignetting, "vignetting", TYPE_BOOL, 0, 0, p_default, 1, p_ui, kBasicMap, TYPE_SINGLECHEKBOX, 1031, p_end,
  pc_vignetting_amount, "vignetting_amount", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1056, 1057, kAuto, p_end,
  pc_type, "type", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3,
    p_ui, kBasicMap, TYPE_INTLISTBOX, 1034, 3, kStillCam, kMovieCam, kVideoCam, p_end,
  pc_shutter_speed, "shutter_speed", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 200.0, p_range, -1e9, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1035, 1036, kAuto, p_end,
  pc_shutter_angle, "shutter_angle", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 180.0, p_range, 0.0, 360.0,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1038, 1039, kAuto, p_end,
  pc_shutter_offset, "shutter_offset", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -360.0, 360.0,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1047, 1048, kAuto, p_end,
  pc_latency, "latency", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e9, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1041, 1042, kAuto, p_end,
  pc_ISO, "ISO", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 100.0, p_range, -1e9, 1e9,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1044, 1045, kAuto, p_end,
  pc_systemLightingUnits, "systemLightingUnits", TYPE_BOOL, 0, 0, p_default, 1, p_end,
  pc_whiteBalance, "whiteBalance", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhiteBalanceDefault,
    p_ui, kBasicMap, TYPE_COLORSWATCH, 1053, p_end,
  pc_whiteBalance_preset, "whiteBalance_preset", TYPE_INT, 0, 0, p_default, 4, p_range, 0, 7,
    p_ui, kBasicMap, TYPE_INTLISTBOX, 1059, 8, kCustom, kNeutral, kDaylight, kD75, kD65, kD55, kD50, kTemperature,
    p_end,
  pc_temperature, "temperature", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 6500.0, p_range, 0.0, 30000.0,
    p_ui, kBasicMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1055, 1069, kAuto, p_end,
  pc_use_blades, "use_blades", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kBokehMap, TYPE_SINGLECHEKBOX, 1057, p_end,
  pc_blades_number, "blades_number", TYPE_INT, 0, 0, p_default, 5, p_range, 2, 20,
    p_ui, kBokehMap, TYPE_SPINNER, EDITTYPE_INT, 1055, 1056, 1.0, p_end,
  pc_blades_rotation, "blades_rotation", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, kBokehMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1062, 1063, 1.0, p_end,
  pc_center_bias, "center_bias", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -100.0, 100.0,
    p_ui, kBokehMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1059, 1060, 0.1, p_end,
  pc_anisotropy, "anisotropy", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -0.9999, 0.9999,
    p_ui, kBokehMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1065, 1066, 0.1, p_end,
  pc_use_dof, "use_dof", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kSamplingMap, TYPE_SINGLECHEKBOX, 1073, p_end,
  pc_use_moblur, "use_moblur", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kSamplingMap, TYPE_SINGLECHEKBOX, 1072, p_end,
  pc_subdivs, "subdivs", TYPE_INT, 0, 0, p_default, 6,
    p_ui, kSamplingMap, TYPE_SPINNER, EDITTYPE_INT, 1070, 1071, 1.0, p_end,
  pc_clip_on, "clip_on", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 0, p_ui, kMiscMap, TYPE_SINGLECHEKBOX, 1079, p_end,
  pc_clip_near, "clip_near", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 0.0,
    p_ui, kMiscMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1081, 1082, kAuto, p_end,
  pc_clip_far, "clip_far", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 1000.0,
    p_ui, kMiscMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1084, 1085, kAuto, p_end,
  pc_environment_near, "environment_near", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 0.0,
    p_ui, kMiscMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1087, 1088, kAuto, p_end,
  pc_environment_far, "environment_far", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 1000.0,
    p_ui, kMiscMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1090, 1091, kAuto, p_end,
  pc_horizon_on, "horizon_on", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 0, p_ui, kMiscMap, TYPE_SINGLECHEKBOX, 1077,
    p_end,
  pc_legacy_ISO, "legacy_ISO", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  pc_show_camera_cone, "show_camera_cone", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3,
    p_ui, kMiscMap, TYPE_INTLISTBOX, 1094, 3, kSelected, kAlways, kNever, p_end,
  p_end);

// The parameter block holds only numbers for its titles and list entries; this supplies the texts
// behind them, so each number used there needs an entry here. A number without one would leave its
// title or list line without a text from this table.
void registerResources() {
  // This runs during static initialisation, before DllMain receives its instance handle, so the
  // handle is asked for directly.
  const HINSTANCE self = hostkit::moduleBase();
  const struct {
    int id;
    const char* text;
  } strings[] = {
      {kBasicTitle, "Basic parameters"}, {kBokehTitle, "Bokeh effects"}, {kSamplingTitle, "Sampling"},
      {kDistortionTitle, "Distortion"}, {kMiscTitle, "Miscellaneous"}, {kStillCam, "Still cam"},
      {kMovieCam, "Movie cam"}, {kVideoCam, "Video cam"}, {kQuadratic, "Quadratic"}, {kCubic, "Cubic"},
      {kLensFile, "Lens file"}, {kTexture, "Texture"}, {kCustom, "Custom"}, {kNeutral, "Neutral"},
      {kDaylight, "Daylight"}, {kD75, "D75"}, {kD65, "D65"}, {kD55, "D55"}, {kD50, "D50"},
      {kTemperature, "Temperature"}, {kSelected, "Selected"}, {kAlways, "Always"}, {kNever, "Never"},
  };
  // Number and text travel as a pair, so the order of the table is free and need not follow the
  // order of a drop-down list, which the block's own arguments decide.
  for (const auto& s : strings) hostRegisterStringResource(self, s.id, s.text);
  // The dialogs go under the same handle as the strings, so that the block's dialog and title
  // numbers are looked up in one module.
  registerCameraRollouts(self);
}
// Exists for its initialiser: the comma operator runs the void function and yields true. Standing
// after the block, it runs once the block is constructed but before the host can call an exported
// function, so the texts are in place by the time a rollout can open.
const bool resourcesRegistered = (registerResources(), true);

}  // namespace

// The descriptor has no name outside this file, so the create mode and the dialog code reach it
// through here. The pointer refers to a static object and must not be deleted.
ClassDesc2* TeskCamera::classDesc() { return &cameraDesc; }

// The block's descriptor, prepared for the renderer for the host at the first camera.
void prepareCameraDescriptor(ClassDesc2*) { initPBlockDesc(&cameraParams); }

// The result matters when the library is attached to a process: Windows abandons the load if it is
// FALSE.
HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
// A string literal, so the pointer stays valid for as long as the library is loaded and the host
// has nothing to free.
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskPhysicalCamera: the Tesk physical camera"; }
// Asked by the host before it fetches descriptors; it then passes indices from 0 up to one below
// this count, which here is just 0.
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
// Hands out the static descriptor itself, not a new object, so repeated calls with index 0 refer
// to the same instance.
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
// The host compares this with the versions it supports before it accepts the library, so the value
// has to reflect the SDK built against and not a release number of the camera.
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
