/*
 * Builds, rebinds and tears down the rollouts that edit one GLSL texture map or material at a
 * time, through a single shared dialog object. create opens the main rollout over the main block,
 * then a rollout for each tweak group that has a block, then the message page if there is text.
 * SetThing keeps the main rollout and points it at the new object's block, but rebuilds the tweak
 * rollouts. User input returns through the procedures below, which find the object from the map's
 * block or from the dialog's thing. Object and dialog both hold mainMap, so the object's copy is
 * nulled before the dialog leaves it.
 */
#include "glsl/host/SkelTexParamDlg.h"

#include "framework/base/MemoryDiagnostics.h"
#include "glsl/host/MtlTweaks.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "glsl/host/TweakTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ReferenceTarget.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

namespace {

constexpr int kRolloutCategory = 4000, kMainRolloutWidth = 217;
constexpr int kMessagesResource = 9, kMessagesEdit = 1001;
constexpr const char* kBlockIndexProp = "glsl_ParamBlockIndex";
constexpr const char* kMainTitle = "TeskGLSL Parameters";

// The texmap button of tweak slot k.
constexpr int texmapButtonId(int k) { return tweakControlBase(k) + 27; }

// Null when the map, its block or the block's owner is missing; DlgProc tests the result before
// use.
MtlTweaks* tweaksOfMap(IParamMap2* map) {
  IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
  ReferenceMaker* owner = block ? block->GetOwner() : nullptr;
  return tweaksOf(dynamic_cast<Animatable*>(owner));
}

// The menu opens on the release, and only if the press was on the same control id. The lookup of
// the previous procedure comes after the menu has run, so it sees windowMap as the menu's action
// left it.
LRESULT shaderControlWndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  SkelTexParamDlg& dlg = getSkelTexParamDlg();
  const int id = GetDlgCtrlID(w);
  const DWORD pos = GetMessagePos();
  if (msg == WM_RBUTTONDOWN) dlg.rightClickId = id;
  else if (msg == WM_RBUTTONUP && id == dlg.rightClickId) dlg.showShaderMenu(id, pos);
  // DeleteThis empties the map before the main rollout is destroyed, so late messages to a
  // subclassed control end here with 0.
  if (dlg.windowMap.getCount() == 0) return 0;
  auto* node = dlg.windowMap.find(w);
  if (!node || !node->value) return 0;
  return CallWindowProcA(reinterpret_cast<WNDPROC>(node->value), w, msg, wParam, lParam);
}

// The main rollout's procedure: subclasses the shader-file and material
// buttons, refreshes the rollout and runs the export button.
class SkelTexDlgProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
    MtlTweaks* tw = tweaksOfMap(map);
    SkelTexParamDlg& dlg = getSkelTexParamDlg();
    if (msg == WM_INITDIALOG) {
      for (int id : ids)
        if (HWND c = GetDlgItem(hWnd, id))
          dlg.windowMap.insertOrAssign(c, reinterpret_cast<void*>(
                                              SetWindowLongPtrA(c, GWLP_WNDPROC, LONG_PTR(&shaderControlWndProc))));
      if (tw) tw->refreshMainRollout();
    } else if (msg == WM_DESTROY) {
      // Each control gets back the procedure saved at WM_INITDIALOG. One without an entry is
      // skipped, as there is nothing to restore.
      for (int id : ids) {
        HWND c = GetDlgItem(hWnd, id);
        if (!c || !dlg.windowMap.find(c)) continue;
        const auto erased = dlg.windowMap.erase(c);
        SetWindowLongPtrA(c, GWLP_WNDPROC, LONG_PTR(erased.second));
      }
    } else if (msg == WM_COMMAND && (wParam & 0xFFFF) == kExportControl && tw) {
      tw->exportCompiledShader();
    }
    return FALSE;
  }
  // The object is a static of this module, so a release by the host must not free it.
  void DeleteThis() override {}

private:
  int ids[2] = {kShaderFileControl, kMaterialControl};
};

// The tweak rollouts' procedure: a released texmap button tells the owner
// which group's block a following sub-texmap assignment goes to.
class SkelTexButtonProc : public ParamMap2UserDlgProc {
public:
  // The low word of wParam is the control id, the high word the notification code. After a release
  // in group 2, pressedBlock is 2, and sub-texmap index 3 then means slot 3 of tweak block 2
  // rather than entry 3 of texmapTweaks.
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
    if (msg != WM_COMMAND || (wParam >> 16) != BN_BUTTONUP) return FALSE;
    HWND c = GetDlgItem(hWnd, int(wParam & 0xFFFF));
    if (!c) return FALSE;
    const int index = int(GetPropA(c, kBlockIndexProp));
    TUtils::debugPrintf("--------%d\n", index);
    if (MtlTweaks* tw = tweaksOf(getSkelTexParamDlg().thing)) tw->pressedBlock = index;
    return FALSE;
  }
  void DeleteThis() override {}
};

SkelTexDlgProc theSkelTexDlgProc;
SkelTexButtonProc theSkelTexButtonProc;
DlgTemplateConstructor tweakTemplateBuilder;
Pb2ButtonControl exportButton("Save compiled shader", kExportControl);

INT_PTR messagesDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// The "Messages" rollout's dialog resource, registered once for the module.
void registerMessagesResource() {
  static bool done = false;
  if (done) return;
  done = true;
  DLGTEMPLATE t;
  t.cx = 218, t.cy = 62;
  t.style = WS_CHILD | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
  DLGITEMTEMPLATE edit;
  edit.kind = 2;
  edit.windowClass = "Edit";
  edit.exStyle = WS_EX_STATICEDGE;
  edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
               ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
  // Leaves a margin of 4 on every side of the page: 4 + 210 + 4 = 218 wide, 4 + 54 + 4 = 62 high.
  edit.x = 4, edit.y = 4, edit.cx = 210, edit.cy = 54;
  edit.id = kMessagesEdit;
  t.items.push_back(edit);
  hostRegisterDialogResource(glslModuleInstance(), kMessagesResource, t);
}

}  // namespace

// Constructed on first use; its destructor runs DeleteThis, which therefore has to work on an idle
// dialog too.
SkelTexParamDlg& getSkelTexParamDlg() {
  static SkelTexParamDlg dlg;
  return dlg;
}

ParamDlg* createGLSLParamDlg(ReferenceTarget* thing, HWND parent, IMtlParams* imp) {
  Pb2ExtraControl* extras[] = {&exportButton};
  SkelTexParamDlg& dlg = getSkelTexParamDlg();
  dlg.create(thing, parent, imp, kMainTitle, &theSkelTexDlgProc, extras, 1);
  return &dlg;
}

Class_ID SkelTexParamDlg::ClassID() { return thing ? thing->ClassID() : Class_ID(0, 0); }

void SkelTexParamDlg::create(ReferenceTarget* m, HWND parentWindow, IMtlParams* editor, const char* title,
                             ParamMap2UserDlgProc* proc, Pb2ExtraControl** extras, int extraCount) {
  thing = m, parent = parentWindow, imp = editor;
  MtlTweaks* tw = tweaksOf(thing);
  // An object without tweaks stays bound as thing but gets no rollouts.
  if (!tw) return;
  DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplateEx(tw->mainBlock, title, kMainRolloutWidth, extras, extraCount);
  mainMap = CreateMParamMap2(0, tw->mainBlock, imp, glslModuleInstance(), parent, nullptr, nullptr, t, title, 0, proc,
                             nullptr, kRolloutCategory);
  Pb2TemplateGenerator::ReleaseDlgTemplate(t);
  // Set before the closing refreshMainRollout, so that this refresh runs with the object's map in
  // place.
  tw->mainMap = mainMap;
  buildTweakRollouts();
  showThingMessages();
  tw->refreshMainRollout();
}

void SkelTexParamDlg::SetThing(ReferenceTarget* m) {
  if (!m || m == thing) return;
  if (MtlTweaks* old = tweaksOf(thing)) old->mainMap = nullptr;
  // Must run while thing is still the old object, whose maxTweaksPerBlock tells how many buttons
  // to clear of their property.
  destroyTweakRollouts();
  thing = m;
  MtlTweaks* tw = tweaksOf(thing);
  if (!tw) return;
  if (mainMap) mainMap->SetParamBlock(tw->mainBlock);
  tw->mainMap = mainMap;
  tw->refreshMainRollout();
  buildTweakRollouts();
  showThingMessages();
}

void SkelTexParamDlg::showThingMessages() {
  MtlTweaks* tw = tweaksOf(thing);
  if (tw && tw->messages.data()[0]) showMessages(tw->messages.data());
  else hideMessages();
}

void SkelTexParamDlg::DeleteThis() {
  // Comes first because removing the page needs imp, which is cleared below.
  hideMessages();
  ReferenceTarget* was = thing;
  if (MtlTweaks* tw = tweaksOf(was)) tw->mainMap = nullptr;
  thing = nullptr, imp = nullptr, parent = nullptr, rightClickId = 0;
  windowMap.clear();
  if (mainMap) DestroyMParamMap2(mainMap);
  mainMap = nullptr;
  // thing is already null here, so the old object is passed explicitly.
  destroyTweakRolloutsOf(was);
}

void SkelTexParamDlg::showMessages(const char* text) {
  // Empty or null text removes the page; otherwise the page is created once and later calls only
  // replace its text.
  if (!text || !*text) return hideMessages();
  if (!imp) return;
  if (!messagesWindow) {
    registerMessagesResource();
    messagesWindow = imp->AddRollupPage(glslModuleInstance(), kMessagesResource, messagesDlgProc, "Messages", 0, 0,
                                        kRolloutCategory);
  }
  if (HWND edit = GetDlgItem(messagesWindow, kMessagesEdit)) SetWindowTextA(edit, text);
}

void SkelTexParamDlg::hideMessages() {
  if (messagesWindow && imp) imp->DeleteRollupPage(messagesWindow);
  messagesWindow = nullptr;
}

void SkelTexParamDlg::buildTweakRollouts() {
  if (!thing) return;
  // Clears the earlier rollouts, so a rebuild never adds a second set.
  destroyTweakRollouts();
  MtlTweaks* tw = tweaksOf(thing);
  if (!tw || !imp) return;
  const std::vector<int> excluded = builtInVarIds(thing);
  const int maxTweaks = tw->maxTweaksPerBlock();
  for (int i = 0; i < int(tw->tweakGroups.size()); i++) {
    TweakGroup& g = tw->tweakGroups[size_t(i)];
    IParamBlock2* block = tw->tweakBlock(i);
    if (!block) {
      TUtils::debugPrintf("Invalid param block for node %s(%d)\n", g.name.c_str(), i);
      continue;
    }
    DLGTEMPLATE* t = buildTweakTemplate(tweakTemplateBuilder, g, maxTweaks, excluded);
    IParamMap2* map = CreateMParamMap2(0, block, imp, glslModuleInstance(), parent, nullptr, nullptr, t,
                                       g.name.c_str(), 0, nullptr, nullptr, kRolloutCategory);
    DlgTemplateConstructor::ReleaseDlgTemplate(t);
    if (!map) continue;
    map->SetUserDlgProc(&theSkelTexButtonProc);
    // The property holds the group index i, not the position in tweakMaps: the two differ once a
    // group has been skipped for want of a block or map.
    for (int k = 0; k < maxTweaks; k++)
      if (HWND c = GetDlgItem(map->GetHWnd(), texmapButtonId(k))) SetPropA(c, kBlockIndexProp, i);
    tweakMaps.append(map);
  }
}

// deleteTweakBlocks also calls this, before it deletes the blocks these rollouts are bound to.
void SkelTexParamDlg::destroyTweakRollouts() { destroyTweakRolloutsOf(thing); }

void SkelTexParamDlg::destroyTweakRolloutsOf(ReferenceTarget* of) {
  MtlTweaks* tw = tweaksOf(of);
  const int n = tw ? tw->maxTweaksPerBlock() : 0;
  for (int i = 0; i < tweakMaps.count(); i++) {
    for (int k = 0; k < n; k++)
      if (HWND c = GetDlgItem(tweakMaps[i]->GetHWnd(), texmapButtonId(k))) RemovePropA(c, kBlockIndexProp);
    DestroyMParamMap2(tweakMaps[i]);
  }
  tweakMaps.setCount(0);
}

void SkelTexParamDlg::showShaderMenu(int controlId, DWORD pos) {
  MtlTweaks* tw = tweaksOf(thing);
  if (!tw) return;
  tw->showShaderMenu(controlId, pos, mainMap ? mainMap->GetHWnd() : parent);
  // The menu may have loaded another shader and changed the groups, so everything is rebuilt
  // whatever was chosen.
  refreshThing(tw);
}

// After the thing's shader changed while shown.
void SkelTexParamDlg::refreshThing(MtlTweaks* tw) {
  buildTweakRollouts();
  showThingMessages();
  tw->refreshMainRollout();
}
