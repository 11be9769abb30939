// The material editor as a material's parameter dialog sees it: rollouts
// added from a dialog template or a dialog resource, and removed again, in
// the order they were added; the editor's time. Owned by the host.
#pragma once
#include "platform/host/sdk/DlgTemplate.h"

// The rollout category of the editor's standard rollouts.
constexpr int ROLLUP_CAT_STANDARD = 4000;

class IMtlParams {
public:
  // A rollout from a dialog resource of the library `instance`; the stand-in
  // host reads no resources, so it holds the controls of the template
  // registered for that resource (hostRegisterDialogResource), or none.
  virtual HWND AddRollupPage(HINSTANCE instance, int resourceID, DLGPROC proc, const MCHAR* title, LPARAM param = 0,
                             DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
  // A rollout with the controls of `tmpl`; `proc` hears WM_INITDIALOG (with
  // `param`) once the controls exist, and every later message of the rollout.
  virtual HWND AddRollupPageIndirect(const DLGTEMPLATE* tmpl, DLGPROC proc, const MCHAR* title, LPARAM param = 0,
                                     DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
  virtual void DeleteRollupPage(HWND rollout) = 0;
  virtual TimeValue GetTime() = 0;

protected:
  ~IMtlParams() = default;
};
