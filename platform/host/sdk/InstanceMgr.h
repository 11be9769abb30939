// The host's instance manager, a core interface (GetCOREInterface with
// instanceMgrInterfaceID()): which nodes of the scene share a node's
// object. Published by libtesk_hostui.so when it loads; it reads the
// current core interface's scene on every call. Main thread.
#pragma once
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/Interface.h"

#include <vector>

class INode;

inline Interface_ID instanceMgrInterfaceID() { return Interface_ID(0x5ecd70b5, 0x59092257); }

class IInstanceMgr : public FPStaticInterface {
public:
  using FPStaticInterface::FPStaticInterface;
  // The nodes of the scene that carry `node`'s object, `node` among them,
  // depth first from the root; their number (0 for a node without an object).
  virtual unsigned long GetInstances(INode& node, std::vector<INode*>& instances) const = 0;
  // The published manager, or null without one.
  static IInstanceMgr* GetInstanceMgr() {
    return static_cast<IInstanceMgr*>(GetCOREInterface(instanceMgrInterfaceID()));
  }
};
