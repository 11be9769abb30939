// The sun's rollout in the host's command panel: generated from its block
// ("TeskSun Parameters", the command panel's width) with an "Exclude..."
// button below the rows, which opens the host's exclusion dialog on the
// sun's list (shadows too); `indirect_horiz_illum` is enabled only for the
// CIE skies (`sky_model` not 0), at opening and whenever `sky_model` changes.
#include "host/framework/HostLibrary.h"
#include "host/lights/sky/TeskSun.h"
#include "platform/host/sdk/IObjParam.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

namespace {

constexpr const char* kTitle = "TeskSun Parameters";
// The command panel's rollouts are this many dialog units wide.
constexpr int kPanelWidth = 108;
constexpr int kRolloutCategory = 4000;

class ExcludeButton : public Pb2ButtonControl {
public:
  ExcludeButton() : Pb2ButtonControl("Exclude...", teskSunExcludeButtonId()) {}
};

class TeskSunDlgProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_INITDIALOG) enableHorizontalIllumination(map);
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == unsigned(teskSunExcludeButtonId()) && sun)
      if (Interface* core = GetCOREInterface()) core->DoExclusionListDialog(sun->GetExclList(), TRUE);
    return FALSE;
  }
  void SetThing(ReferenceTarget* thing) override { sun = static_cast<TeskSun*>(static_cast<GenLight*>(thing)); }
  void DeleteThis() override {}  // one per library

  TeskSun* sun = nullptr;
};

TeskSunDlgProc dlgProc;

}  // namespace

void enableHorizontalIllumination(IParamMap2* map) {
  IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
  if (pb) map->Enable(sun_indirect_horiz_illum, pb->GetInt(sun_sky_model, 0) != skyPreetham ? TRUE : FALSE);
}

void TeskSun::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
  if (!ip || !pblock || rollout) return;
  ExcludeButton exclude;
  Pb2ExtraControl* extras[] = {&exclude};
  DLGTEMPLATE* tmpl = Pb2TemplateGenerator::GenerateTemplateEx(pblock, kTitle, kPanelWidth, extras, 1);
  dlgProc.SetThing(this);
  rollout = CreateMParamMap2(0, pblock, ip, hostkit::moduleHandle(), nullptr, nullptr, nullptr, tmpl, kTitle, 0,
                             &dlgProc, nullptr, kRolloutCategory);
  Pb2TemplateGenerator::ReleaseDlgTemplate(tmpl);
}

void TeskSun::EndEditParams(IObjParam*, ULONG, Animatable*) {
  if (rollout) DestroyMParamMap2(rollout);
  rollout = nullptr;
  if (dlgProc.sun == this) dlgProc.sun = nullptr;
}
