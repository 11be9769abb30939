#include "host/framework/ObjectCreateMode.h"

#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/ViewExp.h"

namespace hostkit {

int ObjectCreateMode::begin(Interface* core) {
  ip = core;
  if (ip) ip->PushCommandMode(this);
  return 1;
}

int ObjectCreateMode::end(Interface* core) {
  if (core) core->RemoveMode(this);
  return 1;
}

int ObjectCreateMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
  if (!ip) return 0;
  ViewExp* vpt = ip->GetViewport(hwnd);
  if (!vpt) return 0;
  const int answer = step(vpt, hwnd, msg, point, flags, m);
  if (answer == 0) vpt->ReleaseImplicitGrid();
  ip->ReleaseViewport(vpt);
  return answer;
}

void ObjectCreateMode::freeMove(ViewExp* vpt, IPoint2 m) {
  ip->SetSysCursor(SYSCUR_SELECT);
  vpt->SnapPreview(m, m, nullptr, SNAP_IN_3D);
  vpt->TrackImplicitGrid(m);
}

}  // namespace hostkit
