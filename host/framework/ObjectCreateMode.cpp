#include "host/framework/ObjectCreateMode.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/TargetObject.h"
#include "platform/host/sdk/ViewExp.h"

#include <string>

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

INode* ObjectCreateMode::makeBoundTarget(INode* node) {
  if (!ip || !node) return nullptr;
  auto* object = static_cast<Object*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, targetObjectClassID()));
  INode* target = object ? ip->CreateObjectNode(object) : nullptr;
  if (!target) return nullptr;
  target->SetName((std::string(node->GetName()) + ".Target").c_str());
  ip->BindToTarget(node, target);
  return target;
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
  placement.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D));
  if (!node || !ip) return;
  // The host's own moves of a dragged node stay out of the script.
  const BOOL recording = macroRecorder->Enabled();
  if (recording) macroRecorder->Disable();
  ip->SetNodeTMRelConstPlane(node, placement);
  if (recording) macroRecorder->Enable();
}

}  // namespace hostkit
