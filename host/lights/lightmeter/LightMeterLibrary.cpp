// tesklightmeter2011: the class descriptors of the light meter and its
// measuring plane, the meter's block and rollout procedure, the scripting
// mixin's description, the library's resources and its entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/lights/lightmeter/LightMeter.h"
#include "host/lights/lightmeter/LightMeterDialog.h"
#include "platform/host/sdk/HostResources.h"

#include <new>

class LightMeter::Descriptor : public hostkit::HostClassDesc {
public:
  Descriptor()
      : HostClassDesc({"TeskLightMeter", Class_ID(0x77ec0e7b, 0x66981e11), HELPER_CLASS_ID, "Tesk", "TeskLightMeter"}) {}
  // Without memory this gives null instead of throwing an exception into the host.
  Animatable* Create(BOOL) override { return new (std::nothrow) LightMeter; }
};

class RendPlane::Descriptor : public hostkit::HostClassDesc {
public:
  Descriptor()
      : HostClassDesc(
            {"RendPlane", Class_ID(0x70de25da, 0x359f1e50), GEOMOBJECT_CLASS_ID, "Tesk", "rendplane", false}) {}
  Animatable* Create(BOOL) override { return new (std::nothrow) RendPlane; }
};

namespace {

// Objects at namespace scope are constructed in the order they stand in the file. The class table,
// the parameter block and the mixin's registration take these descriptors' addresses, so the
// descriptors stay above them.
LightMeter::Descriptor meterDesc;
RendPlane::Descriptor planeDesc;
const hostkit::ClassTable classes{&meterDesc, &planeDesc};

// The rollout's procedure: the enabling rule once the controls show the
// block, and the two buttons.
class LightMeterDlgProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    // No meter is known before SetThing, or after it was handed something that is not a
    // LightMeter.
    if (!meter) return 0;
    if (msg == WM_INITDIALOG) {
      // The map is not yet the meter's pmap while it opens.
      meter->ApplyEnablingRule(map);
      return 1;
    }
    if (msg != WM_COMMAND) return 0;
    // WM_COMMAND carries the control's id in the low word of wParam and the notification code in
    // the high word.
    const int id = int(LOWORD(wParam));
    if (id != kCalculateButton && id != kSaveButton) return 0;
    // A press also reports the button going down and up: only the click acts.
    if (HIWORD(wParam) != BN_CLICKED) return 1;
    meter->OnCommand(id);
    return 1;
  }
  // The cast gives null for null or for an object of another class, and DlgProc then ignores all
  // messages.
  void SetThing(ReferenceTarget* m) override { meter = dynamic_cast<LightMeter*>(m); }
  // The one procedure object is static and serves every opening of the rollout, so there is
  // nothing to delete.
  void DeleteThis() override {}

private:
  LightMeter* meter = nullptr;
};

LightMeterDlgProc meterDlgProc;
// Both lm_min and lm_max name this one accessor, since a change to either can break their order.
// It must be constructed before the block that takes its address.
CBaseComponent::MinMaxConstrain minMax(lm_min, lm_max);

// The drop-down list's strings.
enum MeterText { kTotalText = 102, kDirectText, kIndirectText, kDaylightText };
constexpr double kAuto = SPIN_AUTOSCALE;
constexpr double kMaxExtent = 10000000.0;

// The block holds both the settings shown in the rollout and the results of a measurement. The
// segment counts start at 2, the fewest points that span a grid line, and their upper limit allows
// 1000 x 1000 = 1,000,000 points. The tables have no control; they start empty, and Display uses
// them only while lm_total has wsegs * lsegs entries, 9 with the defaults. Scenes store parameters
// by id, so an id must keep its meaning once scenes use it.
ParamBlockDesc2 meterParams(1, "LightMeterPB", 0, &meterDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
  kDialogLightMeter, 0, 0, 0, static_cast<ParamMap2UserDlgProc*>(&meterDlgProc),
  lm_active, "active", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1008, p_end,
  lm_width, "width", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, kMaxExtent,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1000, 1002, kAuto, p_end,
  lm_length, "length", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, kMaxExtent,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1001, 1003, kAuto, p_end,
  lm_wsegs, "wsegs", TYPE_INT, 0, 0, p_default, 3, p_range, 2, 1000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1004, 1006, kAuto, p_end,
  lm_lsegs, "lsegs", TYPE_INT, 0, 0, p_default, 3, p_range, 2, 1000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1005, 1007, kAuto, p_end,
  lm_orient, "orient", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1009, p_end,
  lm_colors, "colors", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1010, p_end,
  lm_text, "text", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1011, p_end,
  lm_log, "log", TYPE_BOOL, 0, 0, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, 1019, p_end,
  lm_min, "min", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, 0.0, kMaxExtent,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1012, 1017, kAuto, p_accessor, static_cast<PBAccessor*>(&minMax), p_end,
  lm_max, "max", TYPE_FLOAT, 0, 0, p_default, 10000.0, p_range, 0.0, kMaxExtent,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1016, 1018, kAuto, p_accessor, static_cast<PBAccessor*>(&minMax), p_end,
  lm_dispvalue, "dispvalue", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3,
    p_ui, TYPE_INTLISTBOX, 1013, 4, kTotalText, kDirectText, kIndirectText, kDaylightText, p_end,
  lm_total, "total", TYPE_FLOAT_TAB, 0, 0, 0, p_end,
  lm_direct, "direct", TYPE_FLOAT_TAB, 0, 0, 0, p_end,
  lm_indirect, "indirect", TYPE_FLOAT_TAB, 0, 0, 0, p_end,
  lm_daylight, "daylight", TYPE_FLOAT_TAB, 0, 0, 0, p_end,
  lm_total_dir, "total_dir", TYPE_POINT3_TAB, 0, 0, 0, p_end,
  lm_direct_dir, "direct_dir", TYPE_POINT3_TAB, 0, 0, 0, p_end,
  lm_indirect_dir, "indirect_dir", TYPE_POINT3_TAB, 0, 0, 0, p_end,
  lm_node_name, "", TYPE_STRING, 0, 0, p_default, "", p_end,
  p_end);

void registerResources() {
  // This runs while the library's static objects are set up, before DllMain could pass on a
  // handle, so the module is asked for here.
  const HINSTANCE self = hostkit::moduleBase();
  hostRegisterStringResource(self, kTotalText, "Total illuminance");
  hostRegisterStringResource(self, kDirectText, "Direct illuminance");
  hostRegisterStringResource(self, kIndirectText, "Indirect illuminance");
  hostRegisterStringResource(self, kDaylightText, "Day light factor");
  registerLightMeterDialog(self);
}
// The comma expression runs the registration once at load; the constant exists only to give it an
// initialiser.
const bool resourcesRegistered = (registerResources(), true);

}  // namespace

FPInterfaceDesc* lightMeterMixinDesc() {
  // A local static is built on the first call, so the initialiser of mixinPublished can already
  // use it, and every caller gets the same object.
  static FPInterfaceDesc desc = [] {
    FPInterfaceDesc d(teskLightMeterInterfaceID(), "TeskLightMeterMixinInterface", nullptr, FP_MIXIN);
    // The ids are the ones _dispatch_fn switches on, and SaveCSV's single string is what it reads
    // as the first argument.
    d.AppendFunction(TeskLightMeterFPInterface::fn_Calculate, "Calculate", TYPE_VOID);
    d.AppendFunction(TeskLightMeterFPInterface::fn_SaveCSV, "SaveCSV", TYPE_VOID, {{"filename", TYPE_STRING}});
    return d;
  }();
  return &desc;
}

namespace {
// The mixin joins its owner's interfaces when the library loads.
const bool mixinPublished = (lightMeterMixinDesc()->cd = &meterDesc, meterDesc.AddInterface(lightMeterMixinDesc()), true);
}  // namespace

// The descriptors are local to this file, so code elsewhere reaches them through these two
// functions.
ClassDesc2* LightMeter::descriptor() { return &meterDesc; }
ClassDesc2* RendPlane::descriptor() { return &planeDesc; }

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) {
  return hostkit::libraryMain(h, reason, {.keepHandleOnlyOnAttach = true, .initialiseControls = false});
}
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Tesk Light Meter"; }
// The table has two entries, so the host gets 2 here and asks LibClassDesc for 0 and 1.
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
