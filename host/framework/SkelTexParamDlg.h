// The plain shell's parameter dialog in the material editor: the rollout of
// the map's main block, its template generated from the block
// (Pb2TemplateGenerator, 217 dialog units wide), with SkelTexDlgProc as its
// dialog procedure; a multi-map block gets one rollout per map, titled by
// its title string of the library (else the dialog's title); or the
// material's own rollouts (SkelTexRollout: map, title, dialog procedure),
// each from the template of its map titled as the dialog, in the
// rollout category 4000. It keeps the
// edited map, the editor's parameters interface and the parameter maps it
// created; SetThing points it (and its maps' block) at another map of the
// class; DeleteThis destroys the parameter maps, then the dialog. UI thread
// only.
#pragma once
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/trender/Pb2ButtonControl.h"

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

// One rollout of a dialog that names its own: a map of the block, its
// title, its dialog procedure (null: none) and extra controls below the
// block's rows (none owned).
struct SkelTexRollout {
  MapID map;
  const char* title;
  ParamMap2UserDlgProc* proc;
  std::vector<Pb2ExtraControl*> extras = {};
};

class SkelTexParamDlg : public ParamDlg {
public:
  static constexpr int kRolloutCategory = 4000;
  // `map`'s first parameter block in a rollout titled `title` of the editor.
  SkelTexParamDlg(ReferenceTarget* map, HWND editorWindow, IMtlParams* imp, const char* title, HINSTANCE module);
  // The rollouts of `rollouts` in order, each template titled `title`.
  SkelTexParamDlg(ReferenceTarget* map, HWND editorWindow, IMtlParams* imp, const char* title, HINSTANCE module,
                  const std::vector<SkelTexRollout>& rollouts);
  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override { return map; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {}
  void DeleteThis() override;
  void ActivateDlg(BOOL) override {}

  const std::vector<IParamMap2*>& paramMaps() const { return pmaps; }

protected:
  ~SkelTexParamDlg() override = default;

private:
  // The rollouts' own procedures (the shell's then does nothing).
  std::vector<ParamMap2UserDlgProc*> rolloutProcs;
  ReferenceTarget* map;
  IMtlParams* imp;
  std::vector<IParamMap2*> pmaps;
  SkelTexDlgProc* proc;
};

}  // namespace hostkit
