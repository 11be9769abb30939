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
// rollout's title and module, and the first steps of its hooks; a bridge
// whose render-only nodes lie otherwise replaces how they are put in and
// taken out (bridge, bridged, unbridge). The hooks are registered while the
// modifier lives. Main thread.
#pragma once
#include "host/framework/HostLibrary.h"
#include "host/framework/OneBlock.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/PostLoadCallback.h"

#include <vector>

class Mtl;

namespace TUtils {
class HairBridgeGeom;
}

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

  // Before a render with Tesk current: the node this modifier bridges
  // found, bridge puts the render-only nodes in (theHold suspended).
  void preRender();
  // After it: unbridge takes them out (theHold suspended) when bridged.
  void postRender();
  // The template's: one render-only node between the hair node and its parent.
  virtual void bridge(Interface* ip, INode* hair);
  virtual bool bridged() const { return bridgeNode != nullptr; }
  virtual void unbridge(Interface* ip);

  // The bridge's geometry object made through the host for `hair` (its
  // generateW from the block), or null.
  TUtils::HairBridgeGeom* newGeometry(Interface* ip, INode* hair);
  // A new node of the host's for `geom`, named `name`, with the hair
  // node's properties and `material`; null when the host makes none (geom
  // is deleted then).
  static INode* newBridgeNode(Interface* ip, TUtils::HairBridgeGeom* geom, const char* name, INode* hair, Mtl* material);

  INode* bridgeNode = nullptr;
  int active = 0;
  int versionMarker = 1;
  IParamMap2* paramMap = nullptr;

private:
  std::vector<ULONG> followers;  // the hair node's later siblings, for the order after the render
};

// The rollout's title: this string resource of the bridge's library.
constexpr int rolloutTitleString = 101;

// A bridge's modifier class `Self` on the template: its library's module,
// the rollout's title from it (string rolloutTitleString), and a clone that
// takes a clone of the block.
template <class Self>
class HairBridgeModifierOf : public HairBridgeModifier {
public:
  HINSTANCE module() override { return hostkit::moduleHandle(); }
  const char* rolloutTitle(char* buffer, int size) override {
    return LoadStringA(module(), UINT(rolloutTitleString), buffer, size) ? buffer : "Parameters";
  }
  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* m = new Self;
    if (pblock) m->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, m, remap);
    return m;
  }
};

}  // namespace hairbridge
