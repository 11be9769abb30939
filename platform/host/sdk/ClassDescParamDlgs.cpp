// ClassDesc2's material-editor dialog: the parameter maps of an object's
// automatic-interface blocks, one per rollout, from the rollouts' dialog
// resources and title strings.
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/ParamDlg.h"

#include <new>
#include <vector>

namespace {

class AutoParamDlg final : public ParamDlg {
public:
  AutoParamDlg(ClassDesc2* cd, ReferenceTarget* obj) : cd(cd), obj(obj) {}
  Class_ID ClassID() override { return cd->ClassID(); }
  // Another object of the class: every map shows its block of the same id,
  // and the rollouts' procedures learn the object first.
  void SetThing(ReferenceTarget* m) override {
    if (!m || m == obj || m->ClassID() != cd->ClassID()) return;
    obj = m;
    for (Rollout& r : maps) {
      if (r.proc) r.proc->SetThing(m);
      if (IParamBlock2* pb = m->GetParamBlockByID(r.block)) r.map->SetParamBlock(pb);
    }
  }
  ReferenceTarget* GetThing() override { return obj; }
  void SetTime(TimeValue) override {
    for (Rollout& r : maps) r.map->Invalidate();
  }
  void ReloadDialog() override {
    for (Rollout& r : maps) r.map->Invalidate();
  }
  void DeleteThis() override {
    for (Rollout& r : maps) DestroyMParamMap2(r.map);
    maps.clear();
    delete this;
  }
  void ActivateDlg(BOOL) override {}

  struct Rollout {
    BlockID block;
    IParamMap2* map;
    ParamMap2UserDlgProc* proc;
  };
  std::vector<Rollout> maps;

private:
  ~AutoParamDlg() override = default;
  ClassDesc2* cd;
  ReferenceTarget* obj;
};

}  // namespace

ParamDlg* ClassDesc2::CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj) {
  if (!imp || !obj) return nullptr;
  auto* dlg = new (std::nothrow) AutoParamDlg(this, obj);
  if (!dlg) return nullptr;
  for (const RolloutMap& r : OpenRollouts(imp, obj, hwMtlEdit)) dlg->maps.push_back({r.desc->ID, r.map, r.proc});
  if (dlg->maps.empty()) {
    dlg->DeleteThis();
    return nullptr;
  }
  return dlg;
}
