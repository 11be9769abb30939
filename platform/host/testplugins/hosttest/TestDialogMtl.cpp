// TestDialogMtl: its block, class descriptor and parameter dialog.
#include "platform/host/testplugins/hosttest/TestDialogMtl.h"

#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include "framework/base/MemoryDiagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TestHostClassDesc<TestDialogMtl> dialogMtlDesc("TestDialogMtl", MATERIAL_CLASS_ID, Class_ID(0x7e571003, 0x2a5c0003));

// The block below takes these defaults by address, so they are written first and constructed
// first.
const Color grey(0.5f, 0.5f, 0.5f);
const Point3 zeroPoint(0.0f, 0.0f, 0.0f);

// An entry lists id, name, type, flags and string resource, then tags up to p_end; the last p_end
// closes the block. The values are untyped arguments, so a float parameter needs a double literal
// such as 1.0 where an int parameter takes 4. The point's spinner row takes three pairs of edit
// and spinner ids, and the list box a count followed by that many entries. dlg_hidden has no p_ui
// and gets no control.
ParamBlockDesc2 dialogMtlParams(0, "TestDialogMtl parameters", 0, &dialogMtlDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr,
  dlg_amount, "amount", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 10.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 10200, 10201, SPIN_AUTOSCALE, p_end,
  dlg_count, "count", TYPE_INT, 0, 0, p_default, 4, p_range, 1, 64,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 10202, 10203, SPIN_AUTOSCALE, p_end,
  dlg_offset, "offset", TYPE_POINT3, 0, 0, p_default, &zeroPoint,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 10204, 10205, 10206, 10207, 10208, 10209, SPIN_AUTOSCALE, p_end,
  dlg_enabled, "enabled", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 10210, p_end,
  dlg_tint, "tint", TYPE_RGBA, 0, 0, p_default, &grey, p_ui, TYPE_COLORSWATCH, 10211, p_end,
  dlg_label, "label", TYPE_STRING, 0, 0, p_default, "dialog", p_ui, TYPE_EDITBOX, 10212, p_end,
  dlg_map, "map", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, 10213, p_subtexno, 0, p_end,
  dlg_base, "base", TYPE_MTL, 0, 0, p_ui, TYPE_MTLBUTTON, 10214, p_submtlno, 0, p_end,
  dlg_file, "file", TYPE_FILENAME, 0, 0, p_default, "", p_ui, TYPE_FILEOPENBUTTON, dlgFileButtonID, p_file_types, 101, p_end,
  dlg_mode, "mode", TYPE_INT, 0, 0, p_default, 0, p_ui, TYPE_INTLISTBOX, 10216, 3, 201, 202, 203, p_end,
  dlg_side, "side", TYPE_INT, 0, 0, p_default, 0, p_ui, TYPE_RADIO, 2, 10217, 10218, p_end,
  dlg_hidden, "hidden", TYPE_FLOAT, 0, 0, p_default, 0.5, p_end,
  p_end);

// Window property on the file button that keeps the procedure it had before, so several open
// rollouts can share one static dialog procedure.
const char* const previousProcProp = "test_previousProc";

// Looks the block up anew at each call, so a menu opened after SetThing works on the new material;
// null when the window has no parameter map.
IParamBlock2* blockOfRollout(HWND rollout) {
  IParamMap2* map = GetParamMapOfRollout(rollout);
  return map ? map->GetParamBlock() : nullptr;
}

// The right-click menu of the file button, then the button's own procedure.
LRESULT fileButtonProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(w, previousProcProp));
  if (msg == WM_RBUTTONUP) {
    IParamBlock2* block = blockOfRollout(GetParent(w));
    std::string file = block && block->GetStr(dlg_file) ? block->GetStr(dlg_file) : "";
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, cmd_clear, "&Clear");
    AppendMenuA(menu, MF_STRING | (file.empty() ? MF_GRAYED : 0), cmd_reload, "&Reload");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, cmd_open_folder, "Open Containing Folder");
    // The menu wants screen coordinates while lParam is relative to the button, so the position
    // comes from GetMessagePos. The two macros keep the sign, which is negative on monitors left
    // of or above the primary one.
    DWORD pos = GetMessagePos();
    // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND; a dismissed menu returns
    // 0, which matches none of the commands.
    int chosen = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, GET_X_LPARAM(pos), GET_Y_LPARAM(pos), 0, GetParent(w),
                                nullptr);
    DestroyMenu(menu);
    if (chosen == cmd_clear && block && MessageBoxA(GetParent(w), "Clear the file name?", "Clear", MB_YESNO) == IDYES)
      block->SetValue(dlg_file, 0, "");
    if (chosen == cmd_reload) TUtils::debugPrintf("reload %s\n", file.c_str());
    size_t cut = file.find_last_of("/\\");
    // For C:\maps\wood.png the cut is 7 and the folder C:\maps; a name without a separator opens
    // nothing.
    if (chosen == cmd_open_folder && cut != std::string::npos)
      ShellExecuteA(nullptr, "open", file.substr(0, cut).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  // The right click also goes on to the button's own procedure once the menu is done.
  return previous ? CallWindowProcA(previous, w, msg, wParam, lParam) : 0;
}

// A cancelled dialog returns silently, and a null label leaves an empty file. Binary mode writes
// the label's bytes without line-end translation.
void saveLabel(IParamBlock2* block) {
  char path[260] = "";
  OPENFILENAMEA ofn;
  // Pairs of description and pattern, separated by nulls; the literal's own terminator adds the
  // second null that closes the list.
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!GetSaveFileNameA(&ofn)) return;
  const MCHAR* label = block->GetStr(dlg_label);
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::string text = std::string("Failed to save ") + path + ".";
    MessageBoxA(nullptr, text.c_str(), "Save", MB_ICONINFORMATION);
    return;
  }
  if (label) std::fwrite(label, 1, std::strlen(label), f);
  std::fclose(f);
}

class TestDlgProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND w, UINT msg, WPARAM wParam, LPARAM) override {
    HWND button = GetDlgItem(w, dlgFileButtonID);
    // SetWindowLongPtrA returns the procedure it replaces, which goes straight into the property
    // for fileButtonProc to chain to.
    if (msg == WM_INITDIALOG && button)
      SetPropA(button, previousProcProp, SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fileButtonProc)));
    // WM_DESTROY reaches the rollout before its child windows are destroyed, so the button can
    // still get its old procedure back; RemovePropA returns the pointer and drops the property in
    // one call.
    if (msg == WM_DESTROY && button && GetPropA(button, previousProcProp))
      SetWindowLongPtrA(button, GWLP_WNDPROC, RemovePropA(button, previousProcProp));
    if (msg == WM_COMMAND && LOWORD(wParam) == unsigned(dlgSaveButtonID) && HIWORD(wParam) == BN_CLICKED && map->GetParamBlock())
      saveLabel(map->GetParamBlock());
    return FALSE;
  }
  void DeleteThis() override {}  // a static object
};
TestDlgProc theTestDlgProc;

class TestParamDlg : public ParamDlg {
public:
  TestParamDlg(TestDialogMtl* m, IMtlParams* imp) : thing(m) {
    Pb2ButtonControl save("Save label", dlgSaveButtonID);
    Pb2ExtraControl* extras[] = {&save};
    DLGTEMPLATE* tmpl = Pb2TemplateGenerator::GenerateTemplateEx(m->mainBlock, "TestDialogMtl Parameters", 217, extras, 1);
    map = CreateMParamMap2(0, m->mainBlock, imp, nullptr, nullptr, nullptr, nullptr, tmpl, "TestDialogMtl Parameters", 0,
                           &theTestDlgProc, nullptr, ROLLUP_CAT_STANDARD);
    Pb2TemplateGenerator::ReleaseDlgTemplate(tmpl);
  }
  Class_ID ClassID() override { return dialogMtlDesc.ClassID(); }
  void SetThing(ReferenceTarget* m) override {
    // The class check makes the cast below valid; null, the current material and materials of
    // other classes leave the dialog as it is.
    if (!m || m == thing || m->ClassID() != ClassID()) return;
    thing = static_cast<TestDialogMtl*>(m);
    if (map) map->SetParamBlock(thing->mainBlock);
  }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    if (map) map->Invalidate();
  }
  // The map goes before the object that holds it. The dialog must come from new, as in
  // CreateParamDlg, and must not be used afterwards.
  void DeleteThis() override {
    DestroyMParamMap2(map);
    delete this;
  }
  void ActivateDlg(BOOL) override {}

private:
  TestDialogMtl* thing;
  IParamMap2* map = nullptr;
};

}  // namespace

ClassDesc2* TestDialogMtl::classDesc() { return &dialogMtlDesc; }
ParamBlockDesc2* TestDialogMtl::mainDesc() { return &dialogMtlParams; }

ParamDlg* TestDialogMtl::CreateParamDlg(HostWindow*, IMtlParams* imp) {
  return mainBlock && imp ? new TestParamDlg(this, imp) : nullptr;
}
