/*
 * Starts and ends the making of a fur object from the selected node. beginFurCreation lets the
 * mode build and parent the node before pushing it as the host's command mode; endFurCreation
 * closes the rollouts and drops the source reference before removing the mode. Both work on one
 * shared mode object, so it holds one creation at a time.
 */
#include "host/hair/fur/TeskFurCreate.h"

#include "host/hair/fur/TeskFur.h"
#include "host/hair/fur/TeskFurDialog.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"

namespace {

// The one selected node, or null.
INode* soleSelection(Interface* ip) { return ip && ip->GetSelNodeCount() == 1 ? ip->GetSelNode(0) : nullptr; }

}  // namespace

CreateFurMode& createFurMode() {
  static CreateFurMode mode;
  return mode;
}

MouseCallBack* CreateFurMode::MouseProc(int* numPoints) {
  if (numPoints) *numPoints = 0;
  return &mouse;
}

RefTargetHandle CreateFurMode::GetReference(int i) { return i == 0 ? sourceNode : nullptr; }

void CreateFurMode::SetReference(int i, RefTargetHandle target) {
  if (i == 0) sourceNode = static_cast<INode*>(target);
}

RefResult CreateFurMode::NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) {
  if (message == REFMSG_TARGET_DELETED && ip) ip->StopCreating();
  return REF_SUCCEED;
}

void CreateFurMode::start(Interface* core, INode* source) {
  ip = core;
  ReplaceReference(0, source);
  fur = new TeskFur;
  furNode = ip->CreateObjectNode(fur);
  if (!furNode) {
    // Without a node nothing owns the object, so it is deleted here; the null fur then makes
    // finish skip closing rollouts that never opened.
    fur->DeleteMe();
    fur = nullptr;
    return;
  }
  const TimeValue now = ip->GetTime();
  furNode->SetNodeTM(0, source->GetObjectTM(now));
  // The node already stands at the source's transform, and the 1 keeps its world position when it
  // is parented.
  source->AttachChild(furNode, 1);
  ip->SelectNode(furNode);
  if (fur->paramsBlock) fur->paramsBlock->SetValue(fp_sourceNode, 0, source);
  fur->BeginEditParams(ip->GetCommandPanel(), BEGIN_EDIT_CREATE, nullptr);
}

void CreateFurMode::finish() {
  if (fur && furEditPanel()) fur->EndEditParams(furEditPanel(), END_EDIT_REMOVEUI, nullptr);
  DeleteAllRefs();
  // The fur and its node are only forgotten, not deleted: they belong to the scene by now.
  fur = nullptr;
  furNode = nullptr;
}

bool furCreationOffered(Interface* ip) {
  INode* node = soleSelection(ip);
  Object* ref = node ? node->GetObjectRef() : nullptr;
  Object* obj = ref ? ref->Eval(ip->GetTime()).obj : nullptr;
  return obj && obj->SuperClassID() == GEOMOBJECT_CLASS_ID && obj->ClassID() != teskFurClassID();
}

int beginFurCreation(Interface* ip) {
  // The host offers the creation only then; anything else changes nothing.
  if (!furCreationOffered(ip)) return 1;
  ip->SuspendSetKeyMode();
  CreateFurMode& mode = createFurMode();
  mode.start(ip, soleSelection(ip));
  ip->PushCommandMode(&mode);
  return 1;
}

int endFurCreation(Interface* ip) {
  if (!ip) return 1;
  ip->ResumeSetKeyMode();
  CreateFurMode& mode = createFurMode();
  mode.finish();
  ip->RemoveMode(&mode);
  return 1;
}
