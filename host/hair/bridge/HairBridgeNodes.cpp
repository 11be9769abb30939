#include "host/hair/bridge/HairBridgeNodes.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Modifier.h"

namespace hairbridge {

namespace {

// Derived objects nest no deeper than this: a stack that loops back on
// itself ends the walk.
constexpr int maxStackDepth = 1024;

}  // namespace

Modifier* findBridgeModifier(INode* node, Class_ID cls) {
  Object* o = node ? node->GetObjectRef() : nullptr;
  for (int depth = 0; o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID && depth < maxStackDepth; depth++) {
    auto* d = static_cast<IDerivedObject*>(o);
    for (int i = 0; i < d->NumModifiers(); i++) {
      Modifier* m = d->GetModifier(i);
      if (m && m->IsEnabled() && m->ClassID() == cls) return m;
    }
    o = d->GetObjRef();
  }
  return nullptr;
}

INode* findBridgedNode(INode* node, Modifier* mod, Class_ID cls) {
  if (!node || !mod) return nullptr;
  if (findBridgeModifier(node, cls) == mod) return node;
  for (int i = 0; i < node->NumberOfChildren(); i++)
    if (INode* found = findBridgedNode(node->GetChildNode(i), mod, cls)) return found;
  return nullptr;
}

void insertBridgeNode(INode* bridge, INode* hair, std::vector<ULONG>& followers) {
  followers.clear();
  if (!bridge || !hair) return;
  INode* parent = hair->GetParentNode();
  bool after = false;
  for (int i = 0; parent && i < parent->NumberOfChildren(); i++) {
    INode* c = parent->GetChildNode(i);
    if (after && c && c != bridge) followers.push_back(c->GetHandle());
    if (c == hair) after = true;
  }
  hair->Detach(0, 1);
  bridge->AttachChild(hair, 1);
  if (parent) parent->AttachChild(bridge, 1);
}

void removeBridgeNode(Interface* ip, INode* bridge, const std::vector<ULONG>& followers) {
  if (!ip || !bridge) return;
  if (bridge->NumberOfChildren() > 0) {
    INode* parent = bridge->GetParentNode();
    INode* child = bridge->GetChildNode(0);
    bridge->Detach(0, 1);
    child->Detach(0, 1);
    if (parent) {
      parent->AttachChild(child, 1);
      // The host appends an attached child: the siblings that followed the
      // hair node go behind it again, so the parent's order is as it was.
      for (ULONG h : followers) {
        INode* f = ip->GetINodeByHandle(h);
        if (!f || f->GetParentNode() != parent) continue;
        f->Detach(0, 1);
        parent->AttachChild(f, 1);
      }
    }
  }
  ip->DeleteNode(bridge, TRUE, FALSE);
}

}  // namespace hairbridge
