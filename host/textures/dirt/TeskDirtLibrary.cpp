// teskdirt2011: the dirt map's class descriptor, its block, its rollout
// with the two list buttons, its strings and the library's entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/framework/SkelTexParamDlg.h"
#include "host/textures/dirt/TeskDirt.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

using SkeletonTexmapClassDesc = hostkit::ClassDescOf<TeskDirt, hostkit::MtlClassDesc>;

// Must stay above dirtParams, which takes its address while being constructed.
SkeletonTexmapClassDesc dirtDesc(
    {"TeskDirt", Class_ID(0x2f567899, 0x090d5ea4), TEXMAP_CLASS_ID, "", "SkeletonTexmap"},
    hostkit::RendererAcceptance::teskOnly, {105, 106});  // the icon strip and mask below
// LibNumberClasses and LibClassDesc both answer from this table, so the count and the valid
// indexes agree.
const hostkit::ClassTable classes{&dirtDesc};

// The mode list's strings.
constexpr int kModeTexts[4] = {101, 102, 103, 104};
constexpr int kRolloutWidth = 217;
constexpr int kCategory = 4000;
const char* const kTitle = "TeskDirt Parameters";

// dirtParams takes the addresses of these defaults. Objects in one source file are initialised in
// order of definition, so they have to stand above it.
const Color kBlack(0.0f, 0.0f, 0.0f), kWhite(1.0f, 1.0f, 1.0f);
const Point3 kNoBias(0.0f, 0.0f, 0.0f);

// The block, in the order the rollout shows it; controls from 100 up.
ParamBlockDesc2 dirtParams(0, "SkeletonTexmap parameters", 0, &dirtDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr,
  dirt_radius, "radius", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 10.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 100, 101, 0.1, p_end,
  dirt_occluded_color, "occluded_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kBlack,
    p_ui, TYPE_COLORSWATCH, 102, p_end,
  dirt_unoccluded_color, "unoccluded_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite,
    p_ui, TYPE_COLORSWATCH, 103, p_end,
  dirt_distribution, "distribution", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_distribution, 105, 0.1, p_end,
  dirt_falloff, "falloff", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 106, 107, 0.1, p_end,
  dirt_subdivs, "subdivs", TYPE_INT, P_ANIMATABLE, 0, p_default, 8, p_range, 1, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 108, 109, 1.0, p_end,
  dirt_bias, "bias", TYPE_POINT3, 0, 0, p_default, &kNoBias, p_range, -1e30, 1e30,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 110, 111, 112, 113, 114, 115, 0.1, p_end,
  dirt_unused3, "", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e9, 1e9, p_end,
  dirt_unused4, "", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e9, 1e9, p_end,
  dirt_unused5, "", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1e9, 1e9, p_end,
  dirt_affect_alpha, "affect_alpha", TYPE_BOOL, 0, 0, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, 116, p_end,
  dirt_ignore_for_gi, "ignore_for_gi", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 117, p_end,
  dirt_consider_same_object_only, "consider_same_object_only", TYPE_BOOL, 0, 0, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, 118, p_end,
  dirt_invert_normal, "invert_normal", TYPE_BOOL, 0, 0, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, 119, p_end,
  dirt_work_with_transparency, "work_with_transparency", TYPE_BOOL, 0, 0, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, 120, p_end,
  dirt_environment_occlusion, "environment_occlusion", TYPE_BOOL, 0, 0, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, 121, p_end,
  dirt_mode, "mode", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3,
    p_ui, TYPE_INTLISTBOX, 122, 4, kModeTexts[0], kModeTexts[1], kModeTexts[2], kModeTexts[3], p_end,
  dirt_reflection_glossiness, "reflection_glossiness", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, ctl_reflection_glossiness, 124, 0.1, p_end,
  dirt_affect_reflection_elements, "affect_reflection_elements", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, ctl_affect_reflection_elements, p_end,
  dirt_texmap_radius, "texmap_radius", TYPE_TEXMAP, 0, 0, p_subtexno, 0, p_ui, TYPE_TEXMAPBUTTON, 126, p_end,
  dirt_texmap_radius_on, "texmap_radius_on", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 127, p_end,
  dirt_texmap_radius_multiplier, "texmap_radius_multiplier", TYPE_FLOAT, 0, 0, p_default, 100.0, p_range, 0.0, 100.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 128, 129, 1.0, p_end,
  dirt_texmap_occluded_color, "texmap_occluded_color", TYPE_TEXMAP, 0, 0, p_subtexno, 1,
    p_ui, TYPE_TEXMAPBUTTON, 130, p_end,
  dirt_texmap_occluded_color_on, "texmap_occluded_color_on", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 131, p_end,
  dirt_texmap_occluded_color_multiplier, "texmap_occluded_color_multiplier", TYPE_FLOAT, 0, 0, p_default, 100.0,
    p_range, 0.0, 100.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 132, 133, 1.0, p_end,
  dirt_texmap_unoccluded_color, "texmap_unoccluded_color", TYPE_TEXMAP, 0, 0, p_subtexno, 2,
    p_ui, TYPE_TEXMAPBUTTON, 134, p_end,
  dirt_texmap_unoccluded_color_on, "texmap_unoccluded_color_on", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 135, p_end,
  dirt_texmap_unoccluded_color_multiplier, "texmap_unoccluded_color_multiplier", TYPE_FLOAT, 0, 0, p_default, 100.0,
    p_range, 0.0, 100.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 136, 137, 1.0, p_end,
  dirt_texmap_reflection_glossiness, "texmap_reflection_glossiness", TYPE_TEXMAP, 0, 0, p_subtexno, 3,
    p_ui, TYPE_TEXMAPBUTTON, 138, p_end,
  dirt_texmap_reflection_glossiness_on, "texmap_reflection_glossiness_on", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 139, p_end,
  dirt_texmap_reflection_glossiness_mult, "texmap_reflection_glossiness_mult", TYPE_FLOAT, 0, 0, p_default, 100.0,
    p_range, 0.0, 100.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 140, 141, 1.0, p_end,
  p_end);

// The two list buttons below the block's rows.
class ExcludeButton : public Pb2ButtonControl {
public:
  ExcludeButton() : Pb2ButtonControl("Exclude...", ctl_exclude_button) {}
};
class ResultAffectButton : public Pb2ButtonControl {
public:
  ResultAffectButton() : Pb2ButtonControl("Result affect...", ctl_result_affect_button) {}
};

// Sets the enabled state from the block's current mode, for a rollout that has just opened or
// changed its texture. Later mode changes are handled in NotifyRefChanged. A null map or a map
// without a block is left alone.
void applyModeRule(IParamMap2* map) {
  IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
  if (!pb) return;
  const int m = pb->GetInt(dirt_mode);
  for (ParamID p : {dirt_reflection_glossiness, dirt_affect_reflection_elements, dirt_distribution})
    map->Enable(p, TeskDirt::enabledInMode(p, m) ? TRUE : FALSE);
}

// The shell's procedure with the mode's enable rule at opening and the
// list buttons, which open the host's exclusion dialog on their list.
class DirtDlgProc : public hostkit::SkelTexDlgProc {
public:
  using SkelTexDlgProc::SkelTexDlgProc;
  INT_PTR DlgProc(TimeValue, IParamMap2* pm, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    // Uses the map passed in, because the dialog sets the texture's `rollout` only after
    // CreateMParamMap2 has returned.
    if (msg == WM_INITDIALOG) applyModeRule(pm);
    // For WM_COMMAND the high word of wParam is the notification and the low word the control id.
    // The inherited `map` is the texture being edited, not a parameter map.
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !map) return FALSE;
    // The cast relies on the procedure being given only TeskDirt textures; DirtParamDlg takes one
    // in its constructor and checks the class id in SetThing.
    auto* dirt = static_cast<TeskDirt*>(map);
    // The dialog is handed the texture's own list, so an edit reaches the evaluation at the next
    // Update, when the id tables are rebuilt.
    ExclList* list = LOWORD(wParam) == unsigned(ctl_exclude_button)         ? &dirt->excludeList
                     : LOWORD(wParam) == unsigned(ctl_result_affect_button) ? &dirt->resultAffectList
                                                                             : nullptr;
    if (list)
      if (Interface* core = GetCOREInterface()) core->DoExclusionListDialog(list, FALSE);
    // TRUE marks a click on one of the two buttons as handled, even if no core interface was there
    // to open the dialog.
    return list ? TRUE : FALSE;
  }
  void DeleteThis() override {}  // a member of its dialog
};

// Ties one parameter map to the texture being edited. While the dialog is open, the texture's
// `rollout` points at that map so that parameter changes can refresh the controls; each path that
// leaves a texture must clear the pointer first.
class DirtParamDlg : public ParamDlg {
public:
  DirtParamDlg(TeskDirt* m, HostWindow* editor, IMtlParams* imp) : thing(m), proc(m) {
    ExcludeButton exclude;
    ResultAffectButton resultAffect;
    Pb2ExtraControl* extras[] = {&exclude, &resultAffect};
    // The last argument is the number of entries in `extras` and has to grow with it. The two
    // buttons are locals because they are needed only for generating the template.
    DLGTEMPLATE* tmpl = Pb2TemplateGenerator::GenerateTemplateEx(m->pblock, kTitle, kRolloutWidth, extras, 2);
    map = CreateMParamMap2(0, m->pblock, imp, hostkit::moduleHandle(), editor, nullptr, nullptr, tmpl, kTitle, 0, &proc,
                           nullptr, kCategory);
    // The template is released only after CreateMParamMap2 has used it.
    Pb2TemplateGenerator::ReleaseDlgTemplate(tmpl);
    // From here on NotifyRefChanged can reach the controls.
    thing->rollout = map;
  }
  Class_ID ClassID() override { return dirtDesc.ClassID(); }
  void SetThing(ReferenceTarget* m) override {
    // Null, the current texture and textures of another class leave the dialog as it is; the class
    // check is also what makes the cast below valid.
    if (!m || m == thing || m->ClassID() != ClassID()) return;
    // The old texture lets go before `thing` moves on; otherwise its changes would keep refreshing
    // a rollout that shows another texture.
    thing->rollout = nullptr;
    thing = static_cast<TeskDirt*>(m);
    proc.SetThing(m);
    // The block is switched before applyModeRule, which reads the mode from the map's block.
    if (map) map->SetParamBlock(thing->pblock);
    thing->rollout = map;
    applyModeRule(map);
  }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    if (map) map->Invalidate();
  }
  // The texture's pointer is cleared before the map is destroyed, so no later notification can use
  // a dead map. The procedure is a member and therefore outlives the map that holds its address;
  // deleting the dialog comes last.
  void DeleteThis() override {
    if (thing) thing->rollout = nullptr;
    if (map) DestroyMParamMap2(map);
    delete this;
  }
  void ActivateDlg(BOOL) override {}

private:
  // Private, so that holders of a DirtParamDlg end it through DeleteThis, which also takes down
  // the map.
  ~DirtParamDlg() override = default;
  TeskDirt* thing;
  DirtDlgProc proc;
  // Null until the constructor's body has created the map; the methods test it before use.
  IParamMap2* map = nullptr;
};

// The browser icons (inactive, active, disabled).
constexpr uint32_t kIconColours[3] = {0x6a5030, 0xb08040, 0xa0a0a0};

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  // The ids must match the icon strip and mask given to dirtDesc.
  hostkit::registerFlatBrowserIcons(self, {105, 106}, kIconColours);
  // The list position is the stored mode, so these texts must keep the order of TeskDirtMode: mode
  // 2 shows kModeTexts[2], the Blinn entry.
  hostRegisterStringResource(self, kModeTexts[0], "Ambient occlusion");
  hostRegisterStringResource(self, kModeTexts[1], "Reflection occlusion (Phong)");
  hostRegisterStringResource(self, kModeTexts[2], "Reflection occlusion (Blinn)");
  hostRegisterStringResource(self, kModeTexts[3], "Reflection occlusion (Ward)");
}
// Runs the registration during static initialisation; the comma expression only supplies a value
// for the constant.
const bool resourcesRegistered = (registerResources(), true);

// The renderer for the host prepares the block before the first map.
bool blockPrepared = false;

}  // namespace

// Prepares the block description on the first call and just returns the descriptor afterwards. The
// flag is set before the work, so a nested call would not start it again. It is a plain bool
// without a lock, so the first call must not race with another.
ClassDesc2* TeskDirt::classDesc() {
  if (!blockPrepared) {
    blockPrepared = true;
    initPBlockDesc(&dirtParams);
  }
  return &dirtDesc;
}

// Answers null without a block or without the editor's parameter interface. Otherwise the new
// dialog frees itself in DeleteThis.
ParamDlg* TeskDirt::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  return pblock && imp ? new DirtParamDlg(this, editor, imp) : nullptr;
}

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskDirt plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
