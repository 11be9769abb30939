// gradientdialog2011: a test host library whose one texture map,
// "TestGradientDialog", shows a rollout with two gradient controls made by
// their class name from its template (the class the soft box library
// registers when it attaches; hostprobe loads both libraries). The
// rollout's procedure records every notification of its controls, so that
// a hostprobe -dialog script shows them: "notify <id> code <c> value <v>".
// A test fixture only; no renderer.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/IMtlParams.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/sdk/WindowInput.h"

#include <cstdio>
#include <new>

namespace {

const Class_ID testClassID(0x51a0d1a1, 0x2c4e7731);
constexpr int gradientID = 1200, parentPicksID = 1201;
constexpr int64_t pickedColour = 0x00336699;

struct NotifyRecord {
  NMHDR hdr;
  int64_t value;
};

// The soft box dialog's colour answer: the control with style bit 1 asks
// the parent, which picks one colour.
INT_PTR rolloutProc(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_NOTIFY) return FALSE;
  auto* rec = reinterpret_cast<NotifyRecord*>(lParam);
  char line[96];
  std::snprintf(line, sizeof line, "notify %d code %u value %lld", int(rec->hdr.idFrom), rec->hdr.code,
                rec->hdr.code == 101 ? 0LL : (long long)rec->value);
  hostUiRecorder().log.push_back(line);
  if (rec->hdr.code == 101) {
    *reinterpret_cast<uint32_t*>(intptr_t(rec->value)) = uint32_t(pickedColour);
    rec->value = 1;
  }
  return TRUE;
}

class TestGradientDialog;

class GradientParamDlg : public ParamDlg {
public:
  GradientParamDlg(ReferenceTarget* thing, IMtlParams* imp) : thing(thing), imp(imp) {
    DLGTEMPLATE t;
    t.cx = 264, t.cy = 80;
    addDialogControl(t, 1, "GradientControl", 0, 4, 4, 256, 32, gradientID);
    addDialogControl(t, 1, "GradientControl", 0x1, 4, 44, 128, 16, parentPicksID);
    rollout = imp->AddRollupPageIndirect(&t, rolloutProc, "Gradients");
  }
  Class_ID ClassID() override { return testClassID; }
  void SetThing(ReferenceTarget* m) override { thing = m; }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {}
  void DeleteThis() override {
    imp->DeleteRollupPage(rollout);
    delete this;
  }
  void ActivateDlg(BOOL) override {}

private:
  ReferenceTarget* thing;
  IMtlParams* imp;
  HWND rollout = nullptr;
};

class TestGradientDialog : public hostkit::SkeletonTexmap<> {
public:
  Class_ID ClassID() override { return testClassID; }
  void GetClassName(CStr& s) override { s = CStr("TestGradientDialog"); }
  AColor EvalColor(ShadeContext&) override { return AColor(0, 0, 0, 1); }
  ParamDlg* CreateParamDlg(HostWindow*, IMtlParams* imp) override {
    return imp ? new (std::nothrow) GradientParamDlg(this, imp) : nullptr;
  }
};

hostkit::ClassDescOf<TestGradientDialog> desc(
    hostkit::ClassRow{"TestGradientDialog", testClassID, TEXMAP_CLASS_ID, "", "TestGradientDialog"});
const hostkit::ClassTable classes{&desc};

}  // namespace

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "gradient control dialog (test)"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
