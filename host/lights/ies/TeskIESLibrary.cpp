// teskieslight2011: the IES light's class descriptor, its block of 27
// parameters (their controls numbered from 100 in the block's order), the
// library's strings, its last-file buffer and its entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/lights/ies/TeskIES.h"
#include "host/lights/ies/TeskIESCreate.h"
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2ButtonControl.h"

#include <cstring>
#include <new>

namespace {

// The host's entry to the light type. Creation requests pass straight to the library's single
// create mode, so this class holds no creation state of its own.
class TeskIESClassDesc : public hostkit::HostClassDesc {
public:
  TeskIESClassDesc()
      : HostClassDesc({"TeskIES", Class_ID(0x2eaf2f07, 0x7ec44f31), LIGHT_CLASS_ID, "Tesk", "TeskIES"}) {}
  // With no memory left the result is null, which the host has to handle. While a scene loads, the
  // parameter values are still to come from the file, so the viewport light is set up only for a
  // freshly made light.
  Animatable* Create(BOOL loading) override {
    auto* light = new (std::nothrow) TeskIES;
    if (light && !loading) light->syncViewportLight(true);
    return light;
  }
  int BeginCreate(Interface* ip) override { return TeskIESCreateMode::instance().begin(ip); }
  int EndCreate(Interface* ip) override { return TeskIESCreateMode::instance().end(ip); }
};

// Must stay above iesParams: objects at namespace scope in one source file are constructed from
// top to bottom, and the block's constructor attaches itself to this descriptor.
TeskIESClassDesc iesDesc;
const hostkit::ClassTable classes{&iesDesc};

// The rollout's controls, one running number each from 100 in the block's
// order (a spinner takes two: its edit box and its spinner), then the
// rollout's "Exclude..." button.
enum TeskIESControl : int {
  // The numbers run on by themselves, so inserting a control shifts the ones after it. 26 of the
  // 27 parameters have a control (target_distance has none) and 12 of them are spinners with two
  // numbers, which gives 26 + 12 = 38: the block uses 100 to 137 and the button gets 138.
  ctl_enabled = 100, ctl_enable_viewport_shading, ctl_show_distribution, ctl_targeted, ctl_ies_file,
  ctl_rotation_X, ctl_rotation_X_spin, ctl_rotation_Y, ctl_rotation_Y_spin, ctl_rotation_Z, ctl_rotation_Z_spin,
  ctl_cutoff, ctl_cutoff_spin, ctl_shadow_bias, ctl_shadow_bias_spin, ctl_cast_shadows, ctl_affect_diffuse,
  ctl_affect_specular, ctl_use_light_shape, ctl_override_shape, ctl_shape, ctl_height, ctl_height_spin, ctl_width,
  ctl_width_spin, ctl_length, ctl_length_spin, ctl_diameter, ctl_diameter_spin, ctl_shape_subdivs,
  ctl_shape_subdivs_spin, ctl_color_mode, ctl_color, ctl_color_temperature, ctl_color_temperature_spin, ctl_power,
  ctl_power_spin, ctl_area_speculars, ctl_exclude,
};
// Stops the build when a control is added or removed without a look at this count. It checks the
// total only; the order still has to follow the block by hand.
static_assert(ctl_exclude - ctl_enabled == 38, "the block's controls take 38 numbers");

// The list texts (string resources 9-10, 12-14, 15-25) and the file types (11).
enum TeskIESText : int {
  // The eleven shape names take kPointText + 0 to kPointText + 10, that is 15 to 25, in the order
  // of the values of ies_shape. A new text needs a number from 26 on, or it would collide with a
  // shape name.
  kColorText = 9, kTemperatureText = 10, kFileTypes = 11, kNoShape = 12, kShadowsOnly = 13, kIllumination = 14,
  kPointText = 15,
};
// Held as a double because the block's variable argument list takes spinner scales as
// floating-point values; an integer there would be misread.
constexpr double kAuto = SPIN_AUTOSCALE;

// A path-sized buffer, as the file dialog takes it: the file button's dialog opens on it.
constexpr int kLastFileBuffer = 1024;
// Static storage, because the block keeps this address for its file button. The text is replaced
// in place and the buffer must not move.
char lastFile[kLastFileBuffer] = {};

// The rollout's button below the block's rows.
Pb2ButtonControl excludeButton("Exclude...", ctl_exclude);
// Defined before the block, whose constructor receives its address as the default of ies_color.
const Color kWhite(1, 1, 1);

// The arguments are untyped, so each literal must match its parameter: 0.0 for a float range, 0
// for an integer one, and p_end after every parameter. A list box gives its count and then that
// many string numbers, and its values count from 0: for use_light_shape 0 is "No", 1 "For shadows
// only" and 2 "For illumination and shadows", the same numbers as TeskIESShapeMode.
// target_distance has no control here; its lower limit of 1e-6 keeps it above zero. Only
// parameters marked P_ANIMATABLE can carry keys.
ParamBlockDesc2 iesParams(0, "TeskIES parameters", 0, &iesDesc, P_AUTO_CONSTRUCT, 0,
  ies_enabled, "enabled", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, ctl_enabled, p_end,
  ies_enable_viewport_shading, "enable_viewport_shading", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_enable_viewport_shading, p_end,
  ies_show_distribution, "show_distribution", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_show_distribution, p_end,
  ies_targeted, "targeted", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, ctl_targeted, p_end,
  ies_target_distance, "target_distance", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 200.0, p_range, 1e-6, 1e9, p_end,
  ies_ies_file, "ies_file", TYPE_FILENAME, 0, 0, p_default, "", p_assetTypeID,
    int(MaxSDK::AssetManagement::kPhotometricAsset), p_ui, TYPE_FILEOPENBUTTON, ctl_ies_file, p_file_types,
    kFileTypes, p_init_file, lastFile, p_end,
  ies_rotation_X, "rotation_X", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_rotation_X, ctl_rotation_X_spin, 0.01, p_end,
  ies_rotation_Y, "rotation_Y", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_rotation_Y, ctl_rotation_Y_spin, 0.01, p_end,
  ies_rotation_Z, "rotation_Z", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, -1e6, 1e6,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_rotation_Z, ctl_rotation_Z_spin, 0.01, p_end,
  ies_cutoff, "cutoff", TYPE_FLOAT, 0, 0, p_default, 0.001, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_cutoff, ctl_cutoff_spin, 0.01, p_end,
  ies_shadow_bias, "shadow_bias", TYPE_WORLD, 0, 0, p_default, 0.2, p_range, -1e9, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, ctl_shadow_bias, ctl_shadow_bias_spin, kAuto, p_end,
  ies_cast_shadows, "cast_shadows", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_cast_shadows, p_end,
  ies_affect_diffuse, "affect_diffuse", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_affect_diffuse, p_end,
  ies_affect_specular, "affect_specular", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_affect_specular, p_end,
  ies_use_light_shape, "use_light_shape", TYPE_INT, 0, 0, p_default, 1, p_range, 0, 2,
    p_ui, TYPE_INTLISTBOX, ctl_use_light_shape, 3, kNoShape, kShadowsOnly, kIllumination, p_end,
  ies_override_shape, "override_shape", TYPE_BOOL, 0, 0, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, ctl_override_shape, p_end,
  ies_shape, "shape", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 10,
    p_ui, TYPE_INTLISTBOX, ctl_shape, 11, kPointText, kPointText + 1, kPointText + 2, kPointText + 3,
    kPointText + 4, kPointText + 5, kPointText + 6, kPointText + 7, kPointText + 8, kPointText + 9, kPointText + 10,
    p_end,
  ies_height, "height", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_height, ctl_height_spin, kAuto, p_end,
  ies_width, "width", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_width, ctl_width_spin, kAuto, p_end,
  ies_length, "length", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_length, ctl_length_spin, kAuto, p_end,
  ies_diameter, "diameter", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_diameter, ctl_diameter_spin, kAuto, p_end,
  ies_shape_subdivs, "shape_subdivs", TYPE_INT, 0, 0, p_default, 8, p_range, 1, 1000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, ctl_shape_subdivs, ctl_shape_subdivs_spin, 1.0, p_end,
  ies_color_mode, "color_mode", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1,
    p_ui, TYPE_INTLISTBOX, ctl_color_mode, 2, kColorText, kTemperatureText, p_end,
  ies_color, "color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite, p_ui, TYPE_COLORSWATCH, ctl_color, p_end,
  ies_color_temperature, "color_temperature", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 6500.0, p_range, 0.0, 30000.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_color_temperature, ctl_color_temperature_spin, kAuto, p_end,
  ies_power, "power", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1700.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_power, ctl_power_spin, kAuto, p_end,
  ies_area_speculars, "area_speculars", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_area_speculars, p_end,
  p_end);

// Uses the module's base address instead of the handle given to DllMain, because this runs during
// static initialisation, before the body of DllMain. The file type text is a chain of label and
// pattern pairs, each part closed by a bar.
void registerStrings() {
  const HINSTANCE self = hostkit::moduleBase();
  const struct {
    int id;
    const char* text;
  } strings[] = {
      {kColorText, "Color"}, {kTemperatureText, "Temperature"},
      {kFileTypes, "IES profiles (*.ies)|*.ies|All files|*.*|"}, {kNoShape, "No"},
      {kShadowsOnly, "For shadows only"}, {kIllumination, "For illumination and shadows"},
      {kPointText, "point"}, {kPointText + 1, "rectangle"}, {kPointText + 2, "circle"}, {kPointText + 3, "sphere"},
      {kPointText + 4, "vertical cylinder"}, {kPointText + 5, "horizontal cylinder (length)"},
      {kPointText + 6, "horizontal cylinder (width)"}, {kPointText + 7, "ellipse (length)"},
      {kPointText + 8, "ellipse (width)"}, {kPointText + 9, "ellipsoid (length)"},
      {kPointText + 10, "ellipsoid (width)"},
  };
  for (const auto& s : strings) hostRegisterStringResource(self, s.id, s.text);
}
// The comma expression turns a call without a result into an initialiser, so the strings are
// registered once as the library loads. The value itself carries no information.
const bool stringsRegistered = (registerStrings(), true);

}  // namespace

// Defined here because the descriptor is local to this source file; other code reaches it through
// this pointer.
ClassDesc2* TeskIES::classDesc() { return &iesDesc; }

// Gives other files a way to have the block prepared, since iesParams is not visible outside this
// one.
void prepareTeskIESDescriptor() { initPBlockDesc(&iesParams); }

// Returns the live buffer, not a copy: a later rememberTeskIESFile changes the text behind the
// pointer.
const char* teskIESLastFile() { return lastFile; }

// The button is a static object, so callers must not delete it. Its control number, 138, comes
// from the function below.
Pb2ExtraControl* teskIESExcludeButton() { return &excludeButton; }
int teskIESExcludeControl() { return ctl_exclude; }

// A null path keeps the file remembered before. A longer path is cut to 1023 characters; strncpy
// writes no terminator in that case, so the last byte is set by hand.
void rememberTeskIESFile(const char* path) {
  if (!path) return;
  std::strncpy(lastFile, path, kLastFileBuffer - 1);
  lastFile[kLastFileBuffer - 1] = 0;
}

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Tesk IES light"; }
// The host asks for this count and then for the descriptors by index. Both answers come from the
// same table, so a class added to it needs no change here.
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
