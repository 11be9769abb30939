// The plain shell's parameter dialog in the material editor: the rollout of
// the map's main block, its template generated from the block
// (Pb2TemplateGenerator, 217 dialog units wide), with SkelTexDlgProc as its
// dialog procedure. It keeps the edited map, the editor's parameters
// interface and the parameter map it created; SetThing points it (and its
// map's block) at another map of the class; DeleteThis destroys the
// parameter map, then the dialog. UI thread only.
#pragma once
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"

namespace hostkit {

// The shell's dialog procedure: it knows the edited map; the rollout's
// controls are the parameter map's own.
class SkelTexDlgProc : public ParamMap2UserDlgProc {
public:
  explicit SkelTexDlgProc(ReferenceTarget* map) : map(map) {}
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
  void DeleteThis() override { delete this; }
  void SetThing(ReferenceTarget* m) override { map = m; }

  ReferenceTarget* map;
};

class SkelTexParamDlg : public ParamDlg {
public:
  // `map`'s first parameter block in a rollout titled `title` of the editor.
  SkelTexParamDlg(ReferenceTarget* map, HWND editorWindow, IMtlParams* imp, const char* title, HINSTANCE module);
  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override { return map; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {}
  void DeleteThis() override;
  void ActivateDlg(BOOL) override {}

  IParamMap2* paramMap() const { return pmap; }

private:
  ~SkelTexParamDlg() override = default;
  ReferenceTarget* map;
  IMtlParams* imp;
  IParamMap2* pmap = nullptr;
  SkelTexDlgProc* proc;
};

}  // namespace hostkit
