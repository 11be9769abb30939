// The host's scene (the Interface a host library reaches through
// GetCOREInterface): a root node over the nodes of a scene file, each with
// its name, handle (1 and up in creation order; the root 0), parent and
// children, group head and member flags, hidden and hidden-for-render
// flags, render id (the render loop's node id: the index among the nodes
// that carry an object, in file order), G-buffer id (the object id), a
// transform relative to its parent (animated by keys), target, wire
// colour, material, object (a modifier stack is an IDerivedObject) and the
// world-space modifiers over it; the selection is the nodes' selected flags;
// the environment slot holds a map and its switch (off at first).
// Nodes made through CreateObjectNode while
// theHold holds are removed again by its Cancel. The scene owns its nodes,
// their objects, world-space modifiers and materials (each deleted once,
// also when nodes share one; a deleted node's material that something else
// still references stays with it), its environment map, its render effects and its current renderer
// (Tesk's unless set otherwise); it installs itself as the core interface
// while it lives. Main thread; render threads only read it.
#pragma once
#include "platform/host/HostClassRegistry.h"
#include "platform/host/sdk/BakeElement.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/ViewExp.h"

#include <memory>
#include <string>
#include <vector>

class HostScene;

class HostSceneNode : public INode {
public:
  const MCHAR* GetName() override { return name.c_str(); }
  void SetName(const MCHAR* n) override { name = n ? n : ""; }
  ULONG GetHandle() override { return handle; }
  BOOL IsRootNode() override { return parent == nullptr; }
  INode* GetParentNode() override { return parent; }
  int NumberOfChildren() override { return int(children.size()); }
  INode* GetChildNode(int i) override { return i >= 0 && i < NumberOfChildren() ? children[size_t(i)] : nullptr; }
  void AttachChild(INode* child, int keepTM = 1) override;
  void Detach(TimeValue t, int keepTM = 1) override;
  BOOL IsGroupHead() override { return groupHead; }
  BOOL IsGroupMember() override { return parent && parent->groupHead; }
  BOOL IsNodeHidden(BOOL forRenderer) override { return hidden || (forRenderer && renderHidden); }
  BOOL Selected() override { return selected; }
  float GetVisibility(TimeValue, Interval* valid = nullptr) override {
    if (valid) *valid = FOREVER;
    return visibility;
  }
  void SetVisibility(TimeValue, float vis) override { visibility = vis; }
  // The node's bake properties (nodeBakePropertiesInterfaceID).
  BaseInterface* GetInterface(Interface_ID id) override;
  using INode::GetInterface;
  BOOL IsFrozen() override { return frozen; }
  int GetRenderID() override { return renderID; }
  ULONG GetGBufID() override { return gbufID; }
  void SetGBufID(ULONG id) override { gbufID = id; }
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr) override;
  void SetNodeTM(TimeValue t, const Matrix3& tm) override;
  Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) override;
  INode* GetTarget() override;
  void SetIsTarget(BOOL on) override { isTarget = on; }
  BOOL IsTarget() override { return isTarget; }
  void SetTargetNodePair(int on) override { targetPair = on; }
  int GetTargetNodePair() override { return targetPair; }
  Control* GetTMController() override { return tmControl; }
  BOOL SetTMController(Control* c) override;
  DWORD GetWireColor() override { return wireColor; }
  void SetWireColor(DWORD c) override { wireColor = c; }
  // The node references its object (0), its transform controller (1) and
  // its material (2), so that each lists it among its dependents (and a
  // material's maps reach the node through theirs).
  int NumRefs() override { return 3; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle t) override;
  // Makes `obj` the node's object (the node's reference 0); the old one is left to the caller.
  void setObject(Object* obj);
  // Answers REFMSG_GET_NODE_HANDLE with the node's handle.
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  Mtl* GetMtl() override { return material; }
  // The old material is left to its owner (the scene, or the lender).
  void SetMtl(Mtl* mtl) override;
  // Lets go of the material without deleting it (its owner does).
  void releaseMaterial();
  ~HostSceneNode() override;
  Object* GetObjectRef() override { return object; }
  IDerivedObject* GetWSMDerivedObject() override { return wsm; }
  void CopyProperties(INode* from) override;
  // The object's stack (its modifiers given this node), then the
  // world-space modifiers; the validity is the intersection of the object's
  // and every applied modifier's.
  ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) override;
  // The transform relative to the parent at t: between keys linear per
  // matrix element, held before the first and after the last.
  Matrix3 localTM(TimeValue t) const;
  void DeleteThis() override {}  // the scene deletes its nodes

  std::string name;
  ULONG handle = 0;
  HostSceneNode* parent = nullptr;
  std::vector<HostSceneNode*> children;
  float visibility = 1;
  // Baking switched on and the node's bake elements (owned, deleted with the node).
  class BakeProperties : public INodeBakeProperties {
  public:
    ~BakeProperties();
    BOOL GetBakeEnabled() override { return enabled; }
    void SetBakeEnabled(BOOL on) override { enabled = on; }
    int GetNBakeElements() override { return int(elements.size()); }
    MaxBakeElement* GetBakeElement(int i) override {
      return i >= 0 && i < GetNBakeElements() ? elements[size_t(i)] : nullptr;
    }
    BOOL AddBakeElement(MaxBakeElement* element) override;

  private:
    BOOL enabled = FALSE;
    std::vector<MaxBakeElement*> elements;
  } bake;
  BOOL groupHead = FALSE, hidden = FALSE, renderHidden = FALSE, selected = FALSE, frozen = FALSE;
  int renderID = -1;
  ULONG gbufID = 0;
  std::vector<std::pair<TimeValue, Matrix3>> keys;  // none: the identity
  HostSceneNode* target = nullptr;  // a scene file's target (a look-at controller's comes first)
  BOOL isTarget = FALSE;
  int targetPair = 0;
  Control* tmControl = nullptr;
  DWORD wireColor = 0;
  Mtl* material = nullptr;
  bool ownsMaterial = true;  // false: lent by its owner, which deletes it
  Object* object = nullptr;
  IDerivedObject* wsm = nullptr;  // the world-space modifiers over the object, or null
  HostScene* scene = nullptr;
  // The node CopyProperties last took the properties of: a render-only node
  // shades as that node does.
  HostSceneNode* propertiesFrom = nullptr;
};

class HostScene : public Interface {
public:
  explicit HostScene(const HostClassRegistry* classes = nullptr);
  ~HostScene() override;
  HostScene(const HostScene&) = delete;
  HostScene& operator=(const HostScene&) = delete;

  TimeValue GetTime() override { return time; }
  INode* GetRootNode() override { return &root; }
  INode* GetINodeByHandle(ULONG handle) override;
  INode* GetINodeByName(const MCHAR* name) override;
  int GetSelNodeCount() override;
  INode* GetSelNode(int i) override;
  void SelectNode(INode* node, int clearSel = 1) override;
  void ClearNodeSelection(BOOL redraw = TRUE) override;
  Animatable* CreateInstance(SClass_ID superClass, Class_ID id) override;
  INode* CreateObjectNode(Object* obj) override;
  int DeleteNode(INode* node, BOOL redraw = TRUE, BOOL overrideSlaves = FALSE) override;
  void RedrawViews(TimeValue t) override { redraws++; }
  Renderer* GetCurrentRenderer() override { return renderer; }
  Texmap* GetEnvironmentMap() override { return environment; }
  // The scene takes the map; the one it replaces is deleted.
  void SetEnvironmentMap(Texmap* map) override;
  BOOL GetUseEnvironmentMap() override { return useEnvironment; }
  void SetUseEnvironmentMap(BOOL on) override { useEnvironment = on ? TRUE : FALSE; }
  // The scene's time as first and last frame, the type, and the output size (640 x 480).
  void SetupRendParams(RendParams& rp, ViewExp* vpt, int rendType = 0) override;
  int NumEffects() override { return int(effects.size()); }
  Effect* GetEffect(int i) override { return i >= 0 && i < NumEffects() ? effects[size_t(i)] : nullptr; }
  void AddEffect(Effect* effect) override;
  const MCHAR* GetDir(int which) override;
  ViewExp* GetViewport(HWND hwnd) override;
  ViewExp* GetActiveViewport() override;
  BOOL SetActiveViewport(HWND hwnd) override;
  BOOL IsCPEdgeOnInView() override;
  void SetNodeTMRelConstPlane(INode* node, const Matrix3& mat) override;
  void PushCommandMode(CommandMode* mode) override;
  void RemoveMode(CommandMode* mode) override;
  void SetStdCommandMode(int cid) override;
  CommandMode* GetCommandMode() override { return modes.empty() ? nullptr : modes.back(); }
  // Recorded in `events`; stopping leaves the command modes.
  void StopCreating() override;
  void SuspendSetKeyMode() override { events.push_back("set-key mode suspended"); }
  void ResumeSetKeyMode() override { events.push_back("set-key mode resumed"); }
  void BindToTarget(INode* node, INode* target) override;
  // Recorded in `events`.
  void AddLightToScene(INode* node) override;
  DWORD GetHideByCategoryFlags() override { return hideByCategory; }
  void SetHideByCategoryFlags(DWORD f) override;
  void SetSysCursor(int which) override;

  // A new viewport (the first becomes the active one).
  ViewExp* addViewport(const std::string& name, int width, int height);
  int numViewports() const { return int(viewports.size()); }
  ViewExp* viewport(int i) { return i >= 0 && i < numViewports() ? viewports[size_t(i)].get() : nullptr; }

  // A new node under the root (the scene owns it).
  HostSceneNode* newNode(const std::string& name);
  HostSceneNode* find(const std::string& name);
  // Moves `child` under `parent` (the root for null), keeping its
  // transform relative to the parent.
  void setParent(HostSceneNode* child, HostSceneNode* parent);
  // The current renderer: the scene takes it (null: none); the old one is deleted.
  void setCurrentRenderer(Renderer* r);
  // The classes the scene makes objects of (null: none).
  const HostClassRegistry* registry() const { return classes; }
  // The folder GetDir answers for `which`.
  void setDir(int which, const std::string& folder);
  const std::vector<std::unique_ptr<HostSceneNode>>& nodes() const { return all; }
  // The nodes that carry an object, in render-id order.
  std::vector<HostSceneNode*> meshNodes() const;

  TimeValue time = 0;
  int redraws = 0;  // views redrawn (RedrawViews, DeleteNode with redraw)
  // What the host was asked that shows nothing but matters (modes, cursor, flags), in order.
  std::vector<std::string> events;

private:
  // Deletes the node without a restore object (children to its parent).
  int removeNode(HostSceneNode* node);
  const HostClassRegistry* classes;
  HostSceneNode root;
  std::vector<std::unique_ptr<HostSceneNode>> all;
  ULONG nextHandle = 1;
  Renderer* renderer = nullptr;
  Texmap* environment = nullptr;
  BOOL useEnvironment = FALSE;
  std::vector<Effect*> effects;
  std::vector<std::pair<int, std::string>> dirs;
  std::vector<std::unique_ptr<ViewExp>> viewports;
  int activeViewport = 0;
  std::vector<CommandMode*> modes;
  DWORD hideByCategory = 0;
  friend class NodeCreation;
};

// A renderer object of the host's renderer classes (hostRenderers()): the
// Tesk renderer's answers teskRendererInterfaceID; null for another class.
Renderer* newHostRenderer(Class_ID id);
