// The modifier every hair bridge puts on a hair object's stack: it passes
// the object through unchanged, owns the bridge's one-parameter block
// (reference 0; parameter 0 `generate_w_coord`) and, while the Tesk
// renderer renders, keeps a temporary render-only node in the scene:
// before each render (notification 20) it finds the node it bridges, makes
// the bridge's geometry object on a new node that takes the hair node's
// properties and material, and puts that node between the hair node and
// its parent; after the render (21) it puts the scene back as it was and
// deletes the node. Neither change is undoable (theHold is suspended while
// it holds). It saves its version marker in chunk 0x3000; a scene saved
// without it loads with `generate_w_coord` off.
//
// While it is edited its block shows in one command-panel rollout generated
// from the block, 108 units wide.
//
// A bridge derives it with its own class identity, geometry class, the
// rollout's title and module, and the first steps of its hooks. The hooks are registered while the modifier
// lives. Main thread.
#pragma once
#include "host/framework/OneBlock.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/PostLoadCallback.h"

#include <vector>

namespace hairbridge {

constexpr USHORT versionChunk = 0x3000;
constexpr ParamID generateWParam = 0;
// The post-load callback's priority.
constexpr int postLoadPriority = 5;
// The command panel's rollout: width and rollup category.
constexpr int rolloutWidth = 108;
constexpr int rolloutCategory = 4000;

class HairBridgeModifier : public hostkit::OneBlock<Modifier>, public PostLoadCallback {
public:
  HairBridgeModifier();
  ~HairBridgeModifier() override;

  // The bridge's geometry object class (super class GEOMOBJECT_CLASS_ID).
  virtual Class_ID geometryClassID() = 0;
  // The bridge's own first step before and after a render.
  virtual void beforeRender() {}
  virtual void afterRender() {}
  // The library the rollout's resources come from, and the rollout's title.
  virtual HINSTANCE module() = 0;
  virtual const char* rolloutTitle(char* buffer, int size) = 0;

  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

  Interval LocalValidity(TimeValue t) override;
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  IOResult Save(ISave* isave) override;
  // A read error (a cut chunk) is answered, and nothing waits for the load's end.
  IOResult Load(ILoad* iload) override;
  void proc(ILoad* iload) override;
  int Priority() override { return postLoadPriority; }

  void preRender();
  void postRender();

  INode* bridgeNode = nullptr;
  int active = 0;
  int versionMarker = 1;
  IParamMap2* paramMap = nullptr;

private:
  std::vector<ULONG> followers;  // the hair node's later siblings, for the order after the render
};

}  // namespace hairbridge
