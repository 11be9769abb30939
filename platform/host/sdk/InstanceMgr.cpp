/*
 * Registers an instance manager as a core interface when the library's static objects are built,
 * and finds instances by walking the node tree and comparing object pointers.
 */
#include "platform/host/sdk/InstanceMgr.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"

namespace {

class HostInstanceMgr final : public IInstanceMgr {
public:
  HostInstanceMgr() : IInstanceMgr(instanceMgrInterfaceID(), "InstanceMgr", nullptr, FP_CORE) {
    RegisterCOREInterface(instanceMgrInterfaceID(), this);
  }

  unsigned long GetInstances(INode& node, std::vector<INode*>& instances) const override {
    instances.clear();
    Object* shared = node.GetObjectRef();
    Interface* core = GetCOREInterface();
    if (!shared || !core || !core->GetRootNode()) return 0;
    // The hierarchy is a tree, so the walk ends; its depth is the scene's.
    std::vector<INode*> open{core->GetRootNode()};
    while (!open.empty()) {
      INode* n = open.back();
      open.pop_back();
      if (n->GetObjectRef() == shared) instances.push_back(n);
      // Children are pushed last to first, so child 0 is popped next and the nodes come out depth
      // first in child order.
      for (int i = n->NumberOfChildren() - 1; i >= 0; i--)
        if (INode* c = n->GetChildNode(i)) open.push_back(c);
    }
    return (unsigned long)instances.size();
  }
};

HostInstanceMgr manager;

}  // namespace
