// HairTrRenderNotify: the library's one static object that puts a helper
// node into the scene for each instance of the host's hair modifier before
// a render, when the Tesk renderer is current and the hair effect's
// parameter 9 is 3 (pre-render, code 20), and deletes them again after it
// (post-render, code 21), binding HairTrPrims2011 for the render and
// unbinding it after. It owns the list of helper nodes (the scene owns the
// nodes); the helpers' index follows the hair nodes in ascending pointer
// order, each node's modifiers in stack order. Host thread; undo recording
// is suspended while the scene changes.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/Tab.h"

class INode;
class Modifier;
class Mtl;
class LocalModData;
struct NotifyInfo;

namespace hairtr {

struct HairInstanceRecord {
  Modifier* modifier = nullptr;
  LocalModData* localData = nullptr;
  Mtl* material = nullptr;
  INode* node = nullptr;
};

class HairTrRenderNotify {
public:
  HairTrRenderNotify();
  ~HairTrRenderNotify();
  HairTrRenderNotify(const HairTrRenderNotify&) = delete;
  HairTrRenderNotify& operator=(const HairTrRenderNotify&) = delete;

  static void PreRender(void* param, NotifyInfo* info);
  static void PostRender(void* param, NotifyInfo* info);

  Tab<INode*> helperNodes;
};

// The hair instances under root at t, in index order.
Tab<HairInstanceRecord> collectHairInstances(INode* root, TimeValue t);

}  // namespace hairtr
