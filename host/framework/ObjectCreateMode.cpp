/*
 * Drives mouse creation of scene objects. After begin has stored the interface and pushed the
 * mode, proc borrows a viewport for each mouse message and hands it to the subclass's step, which
 * can call the placing helpers. The placement matrix is shared state: placeNew resets it and later
 * drags only move it.
 */
#include "host/framework/ObjectCreateMode.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MacroRecorder.h"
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
  // Runs whatever step answered, pairing the GetViewport above; the viewport is therefore only
  // borrowed for the length of one step.
  ip->ReleaseViewport(vpt);
  return answer;
}

void ObjectCreateMode::placeNew(ViewExp* vpt, IPoint2 m, INode* node, INode* target) {
  placement.IdentityMatrix();
  placement.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D));
  if (!ip) return;
  if (node) ip->SetNodeTMRelConstPlane(node, placement);
  if (target) ip->SetNodeTMRelConstPlane(target, placement);
}

void ObjectCreateMode::freeMove(ViewExp* vpt, IPoint2 m) {
  if (ip) ip->SetSysCursor(SYSCUR_SELECT);
  vpt->SnapPreview(m, m, nullptr, SNAP_IN_3D);
  vpt->TrackImplicitGrid(m);
}

void ObjectCreateMode::placeDragged(ViewExp* vpt, IPoint2 m, INode* node) {
  // Replaces the translation alone, so the axes stay as placeNew left them.
  placement.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D));
  if (!node || !ip) return;
  // The host's own moves of a dragged node stay out of the script.
  const BOOL recording = macroRecorder->Enabled();
  // Switched back on below only if it was on before, so a disabled recorder stays disabled.
  if (recording) macroRecorder->Disable();
  ip->SetNodeTMRelConstPlane(node, placement);
  if (recording) macroRecorder->Enable();
}

}  // namespace hostkit
