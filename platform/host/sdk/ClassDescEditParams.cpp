// ClassDesc2's command-panel rollouts: kept here, in the host's
// user-interface library, since they open windows.
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/IObjParam.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamBlockDesc2.h"

#include <map>
#include <vector>

namespace {

struct OpenMap {
  ParamBlockDesc2* desc;
  int mapID;
  IParamMap2* map;
};

// The open rollouts of each class descriptor (one object's at a time).
std::map<ClassDesc2*, std::vector<OpenMap>>& openMaps() {
  static std::map<ClassDesc2*, std::vector<OpenMap>> all;
  return all;
}

}  // namespace

std::vector<ClassDesc2::RolloutMap> ClassDesc2::OpenRollouts(IMtlParams* ip, ReferenceMaker* obj, HWND parent) {
  std::vector<RolloutMap> open;
  for (int i = 0; i < NumParamBlockDescs(); i++) {
    ParamBlockDesc2* d = GetParamBlockDesc(i);
    // Only descriptors flagged P_AUTO_UI take part, and only when the object really has the block.
    IParamBlock2* pb = d && (d->flags & P_AUTO_UI) ? obj->GetParamBlockByID(d->ID) : nullptr;
    if (!pb) continue;
    std::vector<BlockRollout> rollouts = d->rollouts;
    // A descriptor without a rollout list counts as one rollout with map id 0, made from its own
    // dialog fields.
    if (rollouts.empty())
      rollouts.push_back({0, d->dlg_template, d->title, d->test_flags, d->rollup_flags, d->dlgProc});
    for (const BlockRollout& r : rollouts) {
      char title[256];
      // A title that cannot be loaded becomes an empty string, as the buffer starts uninitialised.
      if (!LoadStringA(HInstance(), UINT(r.title), title, sizeof title)) title[0] = 0;
      // Done before the map is made, so the procedure already holds its object by then. The cast
      // is unchecked: obj must be a ReferenceTarget.
      if (r.dlgProc) r.dlgProc->SetThing(static_cast<ReferenceTarget*>(obj));
      IParamMap2* map = CreateMParamMap2(r.mapID, pb, ip, HInstance(), parent, nullptr, nullptr, r.dlg_template,
                                         title, DWORD(r.rollup_flags), r.dlgProc);
      // A map that could not be made is left out, so the result may be shorter than the rollout
      // list.
      if (map) open.push_back({d, r.mapID, map, r.dlgProc});
    }
  }
  return open;
}

void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
  if (!ip || !obj) return;
  // The maps are added to what is already open for this descriptor. The reference stays valid if
  // entries for other descriptors join meanwhile, since std::map does not move its elements.
  std::vector<OpenMap>& open = openMaps()[this];
  for (const RolloutMap& r : OpenRollouts(ip, obj, nullptr)) open.push_back({r.desc, r.mapID, r.map});
}

void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {
  auto at = openMaps().find(this);
  if (at == openMaps().end()) return;
  // Taken out first: a dialog procedure that asks for an open map meanwhile finds none.
  std::vector<OpenMap> closing;
  closing.swap(at->second);
  openMaps().erase(at);
  for (const OpenMap& m : closing) DestroyMParamMap2(m.map);
}

IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* desc, int mapID) {
  auto at = openMaps().find(this);
  if (at == openMaps().end()) return nullptr;
  for (const OpenMap& m : at->second)
    if (m.desc == desc && m.mapID == mapID) return m.map;
  return nullptr;
}
