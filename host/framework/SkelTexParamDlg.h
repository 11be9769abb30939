// The plain shell's parameter dialog in the material editor: the rollout of
// the map's main block, its template generated from the block
// (Pb2TemplateGenerator, 217 dialog units wide), with SkelTexDlgProc as its
// dialog procedure; a multi-map block gets one rollout per map, titled by
// its title string of the library (else the dialog's title). It keeps the
// edited map, the editor's parameters interface and the parameter maps it
// created; SetThing points it (and its maps' block) at another map of the
// class; DeleteThis destroys the parameter maps, then the dialog. UI thread
// only.
#pragma once
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"

#include <vector>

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

  const std::vector<IParamMap2*>& paramMaps() const { return pmaps; }

private:
  ~SkelTexParamDlg() override = default;
  ReferenceTarget* map;
  IMtlParams* imp;
  std::vector<IParamMap2*> pmaps;
  SkelTexDlgProc* proc;
};

}  // namespace hostkit
