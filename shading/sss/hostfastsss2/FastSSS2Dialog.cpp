// TeskFastSSS2's parameter dialog: five generated rollouts with the
// material's titles, the radius label's text, and the pre-pass file
// button, which opens the host's save dialog (mode 1, asking before it
// overwrites) or open dialog (mode 2) on the file name.
#include "host/framework/HostLibrary.h"
#include "host/framework/SkelTexParamDlg.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "shading/sss/hostfastsss2/FastSSS2Dialog.h"
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"

#include <cstring>

namespace fastsss2 {

namespace {

constexpr const char* kTemplateTitle = "TeskFastSSS2 Parameters";
constexpr const char* kRadiusLabel =
    "scatter radius (in cm)........................................................";
// Pairs of label and pattern, each ended by a NUL, with an empty string closing the list: the last
// \0 written here plus the literal's own.
constexpr char kFileFilter[] =
    "TeskFastSSS2 illumination map (*.trsssmap)\0*.trsssmap\0All files (*.*)\0*.*\0";

// The radius label (a static text the procedure fills).
class LabelControl : public Pb2ExtraControl {
public:
  explicit LabelControl(int id) : id(id) {}
  int controlCount() override { return 1; }
  void addTo(DlgTemplateConstructor& t, int y, int width) override {
    // Added without text; DiffuseSSSProc fills it in once the window exists. The width leaves 4
    // units free at each side.
    t.AddCtrl(0, "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, "", 4, y, width - 8, 8, id);
  }

private:
  int id;
};

class DiffuseSSSProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_INITDIALOG)
      if (HWND label = GetDlgItem(hWnd, kScatterRadiusLabelId)) SetWindowTextA(label, kRadiusLabel);
    return FALSE;
  }
  void DeleteThis() override {}  // a static of the library
};

class OptionsProc : public ParamMap2UserDlgProc {
public:
  // Sets the file controls when the options rollout opens, and starts the file choice on a click
  // of the button. The low word of wParam is the control's id, the high word its notification.
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    if (msg == WM_INITDIALOG && map && map->GetMapID() == fss2_map_options && pb && pb->GetOwner())
      enableFileControls(map, pb);
    if (msg == WM_COMMAND && LOWORD(wParam) == unsigned(kPrepassFileButtonId) && HIWORD(wParam) == BN_CLICKED)
      choosePrepassFile(map);
    return FALSE;
  }
  void DeleteThis() override {}
};

DiffuseSSSProc SkelTexDlgProc_diffuseSSS;
OptionsProc SkelTexDlgProc_options;

// The shell's dialog that also tells the material which rollouts it shows.
class FastSSS2ParamDlg : public hostkit::SkelTexParamDlg {
public:
  FastSSS2ParamDlg(SkeletonTexmap* m, HostWindow* editor, IMtlParams* imp, const std::vector<hostkit::SkelTexRollout>& r)
      : SkelTexParamDlg(m, editor, imp, kTemplateTitle, hostkit::moduleHandle(), r) {
    show(m);
  }
  // The old material must be read before the base call replaces it. If the base keeps the same
  // one, nothing moves; otherwise the old material's rollout pointers are cleared before the new
  // one gets them, so the two do not both claim the same maps.
  void SetThing(ReferenceTarget* m) override {
    auto* before = static_cast<SkeletonTexmap*>(GetThing());
    SkelTexParamDlg::SetThing(m);
    if (GetThing() == before) return;
    hide(before);
    show(static_cast<SkeletonTexmap*>(GetThing()));
  }
  void DeleteThis() override {
    // Done before the base call, while the material can still be asked for; it would otherwise
    // keep pointers to the maps of a closed dialog.
    hide(static_cast<SkeletonTexmap*>(GetThing()));
    SkelTexParamDlg::DeleteThis();
  }

private:
  // Files each map under its own ID in openRollout. The bounds test keeps an unexpected ID from
  // writing outside the array; a null material or map is skipped.
  void show(SkeletonTexmap* m) {
    for (IParamMap2* pm : paramMaps())
      if (m && pm && pm->GetMapID() >= 0 && pm->GetMapID() < kFastSSS2Maps) m->openRollout[pm->GetMapID()] = pm;
  }
  static void hide(SkeletonTexmap* m) {
    if (m) std::fill(std::begin(m->openRollout), std::end(m->openRollout), nullptr);
  }
};

}  // namespace

void enableFileControls(IParamMap2* map, IParamBlock2* pb) {
  if (!map || !pb) return;
  // Modes 1 and 2 both work on a file and enable the name and the button. The button is an extra
  // control without a block parameter, so it is switched through its window.
  const BOOL on = pb->GetInt(fss2_prepass_mode, 0) > 0;
  map->Enable(fss2_prepass_fileName, on);
  if (HWND button = GetDlgItem(map->GetHWnd(), kPrepassFileButtonId)) EnableWindow(button, on);
}

void choosePrepassFile(IParamMap2* map) {
  IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
  if (!pb) return;
  const int mode = pb->GetInt(fss2_prepass_mode, 0);
  if (mode <= 0) return;
  // The name is cut to what the buffer holds, never written past it.
  char buffer[kFileBufferChars] = {};
  const MCHAR* current = pb->GetStr(fss2_prepass_fileName, 0);
  // strncpy adds no terminator when it cuts; the zeroed buffer and the size less one leave the
  // last byte 0.
  if (current) std::strncpy(buffer, current, kFileBufferChars - 1);
  OPENFILENAMEA ofn;
  ofn.hwndOwner = map->GetHWnd();
  ofn.lpstrFilter = kFileFilter;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = kFileBufferChars;
  ofn.lpstrTitle = "Choose TeskFastSSS2 illuminance map file";
  ofn.lpstrDefExt = "trsssmap";
  ofn.nFilterIndex = 1;
  const bool saving = mode == 1;
  ofn.Flags = saving ? OFN_OVERWRITEPROMPT : 0;
  // Cancelling leaves the stored name as it was.
  if (!(saving ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return;
  buffer[kFileBufferChars - 1] = 0;
  pb->SetValue(fss2_prepass_fileName, 0, buffer);
  map->Invalidate(fss2_prepass_fileName);
}

ParamDlg* SkeletonTexmap::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  if (!pblock || !imp) return nullptr;
  // Static because the rollout list holds only the addresses of these controls, and the dialog
  // lives on after this call.
  static LabelControl radiusLabel(kScatterRadiusLabelId);
  static Pb2ButtonControl fileButton("...", kPrepassFileButtonId);
  const std::vector<hostkit::SkelTexRollout> rollouts = {
      {fss2_map_basic, "General parameters", nullptr},
      {fss2_map_diffuse, "Diffuse and sub-surface scattering layers", &SkelTexDlgProc_diffuseSSS, {&radiusLabel}},
      {fss2_map_specular, "Specular layer", nullptr},
      {fss2_map_options, "Options", &SkelTexDlgProc_options, {&fileButton}},
      {fss2_map_textures, "Maps", nullptr},
  };
  return new FastSSS2ParamDlg(this, editor, imp, rollouts);
}

}  // namespace fastsss2
