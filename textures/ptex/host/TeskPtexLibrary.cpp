// teskptex2011: the Ptex map's class descriptor, its three blocks, its
// rollouts, its strings and icons, and the library's entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/framework/SkelTexParamDlg.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/sdk/WindowTypes.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"
#include "textures/ptex/host/TeskPtex.h"

#include <cstdint>
#include <new>

namespace hostptex {

namespace {

// The browser icons: inactive, active, disabled.
constexpr hostkit::BrowserIcons kIcons{105, 106};
constexpr uint32_t kIconColours[3] = {0x305a8a, 0x4a8ad0, 0xa0a0a0};

using SkeletonTexmapClassDesc = hostkit::ClassDescOf<SkeletonTexmap, hostkit::MtlClassDesc>;

// Statics of one source file are built from top to bottom, so this descriptor exists before the
// three blocks below, whose constructors are given its address. Saved scenes find the class by the
// Class_ID pair, so a changed id would leave their maps without a class.
SkeletonTexmapClassDesc ptexDesc(
    {"TeskPtex", Class_ID(0x51ba05bf, 0x37e23597), TEXMAP_CLASS_ID, "", "SkeletonTexmap"},
    hostkit::RendererAcceptance::teskOnly, kIcons);
const hostkit::ClassTable classes{&ptexDesc};

// String resources: the file filter, the three lists' items.
constexpr int kFileFilter = 200;
// An item's position here is the value filter_type stores: 0 is text 201, and the default 2 is
// text 203, "Box". An item inserted in the middle would shift the meaning of values already saved.
constexpr int kFilterTexts[8] = {201, 202, 203, 204, 205, 206, 207, 208};
constexpr int kAlphaTexts[3] = {211, 212, 213};
constexpr int kEndTexts[3] = {221, 222, 223};
constexpr int kGammaTypeTexts[3] = {231, 232, 233};
constexpr int kColorSpaceTexts[3] = {241, 242, 243};

// The block descriptors, each with its own reference; controls from 1000 up.
ParamBlockDesc2 generalParams(ptex_general_block, "TeskPtex parameters", 0, &ptexDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
  0, 0, 0, 0, nullptr,
  ptex_filename, "filename", TYPE_FILENAME, 0, 0, p_default, "", p_assetTypeID, 1,
    p_ui, TYPE_FILEOPENBUTTON, ctl_file_button, p_file_types, kFileFilter, p_end,
  ptex_cache_size, "cache_size", TYPE_INT, 0, 0, p_default, 10, p_range, 1, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1001, 1002, 1.0, p_end,
  ptex_filter_type, "filter_type", TYPE_INT, 0, 0, p_default, 2,
    p_ui, TYPE_INTLISTBOX, 1003, 8, kFilterTexts[0], kFilterTexts[1], kFilterTexts[2], kFilterTexts[3],
    kFilterTexts[4], kFilterTexts[5], kFilterTexts[6], kFilterTexts[7], p_end,
  ptex_filter_width, "filter_width", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1000000.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1004, 1005, 0.1, p_end,
  ptex_filter_blur, "filter_blur", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1006, 1007, 0.1, p_end,
  ptex_filter_sharpness, "filter_sharpness", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, 0.0, 1000000.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1008, 1009, 0.1, p_end,
  ptex_lerp, "interpolation_between_mipmap_levels", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1010, p_end,
  ptex_reverse_vertex_order, "reverse_vertex_order", TYPE_BOOL, 0, 0, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, 1011, p_end,
  ptex_auto_color_channels, "auto_color_channels", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1012, p_end,
  ptex_red_channel, "red_channel", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1013, 1014, 1.0, p_end,
  ptex_green_channel, "green_channel", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1015, 1016, 1.0, p_end,
  ptex_blue_channel, "blue_channel", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1017, 1018, 1.0, p_end,
  ptex_alpha_type, "alpha_type", TYPE_INT, 0, 0, p_default, 0,
    p_ui, TYPE_INTLISTBOX, 1019, 3, kAlphaTexts[0], kAlphaTexts[1], kAlphaTexts[2], p_end,
  ptex_auto_alpha_channel, "auto_alpha_channel", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1020, p_end,
  ptex_alpha_channel, "alpha_channel", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1021, 1022, 1.0, p_end,
  p_end);

// The 1 after the flags is this block's reference number, between the general block's 0 and the
// gamma block's 2. Its control ids start at 1101, clear of the other blocks' ranges, because
// hostprobe scripts name a control by its id alone.
ParamBlockDesc2 timeParams(ptex_time_block, "Time", 0, &ptexDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 1,
  0, 0, 0, 0, nullptr,
  ptex_start_frame, "start_frame", TYPE_TIMEVALUE, 0, 0, p_default, 0, p_range, -1000000, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1101, 1102, 1.0, p_end,
  ptex_end_condition, "end_condition", TYPE_INT, 0, 0, p_default, 0,
    p_ui, TYPE_INTLISTBOX, 1103, 3, kEndTexts[0], kEndTexts[1], kEndTexts[2], p_end,
  ptex_playback_rate, "playback_rate", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 10000.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1104, 1105, 0.1, p_end,
  p_end);

ParamBlockDesc2 gammaParams(ptex_gamma_block, "Gamma options", 0, &ptexDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 2,
  0, 0, 0, 0, nullptr,
  ptex_gamma_type, "gamma_type", TYPE_INT, 0, 0, p_default, 0,
    p_ui, TYPE_INTLISTBOX, 1201, 3, kGammaTypeTexts[0], kGammaTypeTexts[1], kGammaTypeTexts[2], p_end,
  ptex_color_space, "color_space", TYPE_INT, 0, 0, p_default, 1,
    p_ui, TYPE_INTLISTBOX, 1202, 3, kColorSpaceTexts[0], kColorSpaceTexts[1], kColorSpaceTexts[2], p_end,
  ptex_gamma_value, "gamma_value", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 2.2, p_range, 0.000001, 1000000.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1203, 1204, 0.1, p_end,
  p_end);

ParamBlockDesc2* const kBlockDescs[kPtexBlockCount] = {&generalParams, &timeParams, &gammaParams};
// Indexed like the map's blocks, so the order must follow kBlockDescs. These are the captions
// users see and differ from the block names: the block "Gamma options" opens under "Gamma
// correction".
const char* const kRolloutTitles[kPtexBlockCount] = {"TeskPtex Parameters", "Time", "Gamma correction"};
constexpr int kRolloutWidth = 217;

// The shell's procedure: at a rollout's opening the caption and the states.
class PtexDlgProc : public hostkit::SkelTexDlgProc {
public:
  using SkelTexDlgProc::SkelTexDlgProc;
  // Answers the opening message alone; anything else, or a procedure with no map, returns FALSE
  // and stays unhandled. TRUE for WM_INITDIALOG leaves the initial keyboard focus to the system.
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM, LPARAM) override {
    if (msg != WM_INITDIALOG || !map) return FALSE;
    auto* ptex = static_cast<SkeletonTexmap*>(map);
    ptex->refreshCaption();
    ptex->refreshControlStates();
    return TRUE;
  }
  void DeleteThis() override {}  // a member of its dialog
};

// One rollout per block, each generated from its block.
class PtexParamDlg : public ParamDlg {
public:
  // Builds the rollouts in block order and needs all three blocks to exist, which CreateParamDlg
  // checks beforehand. The map keeps plain pointers to the rollouts, so DeleteThis and SetThing
  // have to take them back.
  PtexParamDlg(SkeletonTexmap* m, HostWindow* editor, IMtlParams* imp) : thing(m), proc(m) {
    for (int i = 0; i < kPtexBlockCount; i++) {
      DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(m->blocks[i], kRolloutTitles[i], kRolloutWidth);
      // The one procedure is handed to all three rollouts. The template is needed for this call
      // and released right after it.
      maps[i] = CreateMParamMap2(0, m->blocks[i], imp, hostkit::moduleHandle(), editor, nullptr, nullptr, t,
                                 kRolloutTitles[i], 0, &proc);
      Pb2TemplateGenerator::ReleaseDlgTemplate(t);
      thing->rollouts[i] = maps[i];
    }
    // A rollout's pointer reaches the map only once its creation has returned, so a refresh run
    // from WM_INITDIALOG during creation can't find it there yet. This second refresh runs with
    // all three in place.
    thing->refreshCaption();
    thing->refreshControlStates();
  }
  Class_ID ClassID() override { return ptexDesc.ClassID(); }
  // Moves the open rollouts to another map without rebuilding them. Null, the current map and a
  // thing of another class change nothing; the class check is also what makes the static_cast
  // below valid.
  void SetThing(ReferenceTarget* m) override {
    if (!m || m == thing || m->ClassID() != ClassID()) return;
    // The old map forgets the rollouts before the new one gets them; otherwise both would refresh
    // the same controls.
    for (IParamMap2*& r : thing->rollouts) r = nullptr;
    thing = static_cast<SkeletonTexmap*>(m);
    // The procedure keeps its own map pointer, which must move along with the dialog's.
    proc.SetThing(m);
    for (int i = 0; i < kPtexBlockCount; i++) {
      if (maps[i]) maps[i]->SetParamBlock(thing->blocks[i]);
      thing->rollouts[i] = maps[i];
    }
    // The caption and the enabled states depend on the map's values, so they are worked out again
    // for the new one.
    thing->refreshCaption();
    thing->refreshControlStates();
  }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    for (IParamMap2* m : maps)
      if (m) m->Invalidate();
  }
  // The order matters: the map drops its pointers first, then the rollouts are destroyed while the
  // procedure they use still exists, and the dialog goes last.
  void DeleteThis() override {
    if (thing)
      for (IParamMap2*& r : thing->rollouts) r = nullptr;
    for (IParamMap2* m : maps)
      if (m) DestroyMParamMap2(m);
    delete this;
  }
  void ActivateDlg(BOOL) override {}

private:
  // Private, so outside code can't delete the dialog directly and skip the clean-up in DeleteThis.
  ~PtexParamDlg() override = default;
  SkeletonTexmap* thing;
  // Held by value and shared by the rollouts, so it must not be deleted on its own; hence its
  // empty DeleteThis.
  PtexDlgProc proc;
  IParamMap2* maps[kPtexBlockCount] = {};
};

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  hostkit::registerFlatBrowserIcons(self, kIcons, kIconColours);
  hostRegisterStringResource(self, kFileFilter, "Ptex textures (*.ptx)|*.ptx|All files|*.*|");
  const char* filters[8] = {"No filtering", "Bilinear", "Box", "Gaussian", "Bicubic", "B-Spline", "Catmull-Rom",
                            "Mitchell"};
  // The texts pair with the ids by index, so filters[4], "Bicubic", becomes string 205 and shows
  // for filter_type 4.
  for (int i = 0; i < 8; i++) hostRegisterStringResource(self, kFilterTexts[i], filters[i]);
  const char* alphas[3] = {"Solid", "Alpha from texture", "Alpha from luminance"};
  const char* ends[3] = {"Loop", "Ping Pong", "Hold"};
  const char* gammas[3] = {"None", "Specify", "3dsmax"};
  const char* spaces[3] = {"Linear", "Gamma", "sRGB"};
  // One loop serves four lists because each has exactly three items; a list that grows needs its
  // own bound.
  for (int i = 0; i < 3; i++) {
    hostRegisterStringResource(self, kAlphaTexts[i], alphas[i]);
    hostRegisterStringResource(self, kEndTexts[i], ends[i]);
    hostRegisterStringResource(self, kGammaTypeTexts[i], gammas[i]);
    hostRegisterStringResource(self, kColorSpaceTexts[i], spaces[i]);
  }
}
// The comma expression runs the registration while the library's statics are built, after the
// descriptors above; the value true has no other use.
const bool resourcesRegistered = (registerResources(), true);

// The renderer for the host prepares the blocks before the first map.
bool blocksPrepared = false;

}  // namespace

ClassDesc2* SkeletonTexmap::classDesc() {
  if (!blocksPrepared) {
    // Set before the loop, so a nested call would return the descriptor at once instead of
    // starting the preparation again.
    blocksPrepared = true;
    for (ParamBlockDesc2* d : kBlockDescs) initPBlockDesc(d);
  }
  return &ptexDesc;
}

// Returns null when a block is missing or no material editor interface is given, since the dialog
// builds a rollout from each block and hands the interface on.
ParamDlg* SkeletonTexmap::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  for (IParamBlock2* b : blocks)
    if (!b) return nullptr;
  return imp ? new PtexParamDlg(this, editor, imp) : nullptr;
}

}  // namespace hostptex

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskPtex plugin"; }
// The count and the lookup below read the same table, so a class added to the table is announced
// without touching the entry points.
HOST_PLUGIN_EXPORT int LibNumberClasses() { return hostptex::classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return hostptex::classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
