// The host's scene (the Interface a host library reaches through
// GetCOREInterface): a root node over the nodes of a scene file, each with
// its name, handle (1 and up in file order; the root 0), parent and
// children, group head and member flags, hidden and hidden-for-render
// flags, render id (the render loop's node id: the index among the nodes
// that carry an object, in file order), G-buffer id (the object id), a
// transform relative to its parent (animated by keys), target, wire
// colour, material and object. The scene owns its nodes, their objects and
// materials; it installs itself as the core interface while it lives.
// Main thread; render threads only read it.
#pragma once
#include "platform/host/HostClassRegistry.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Mtl.h"

#include <memory>
#include <string>
#include <vector>

class HostSceneNode : public INode {
public:
  const MCHAR* GetName() override { return name.c_str(); }
  ULONG GetHandle() override { return handle; }
  BOOL IsRootNode() override { return parent == nullptr; }
  INode* GetParentNode() override { return parent; }
  int NumberOfChildren() override { return int(children.size()); }
  INode* GetChildNode(int i) override { return i >= 0 && i < NumberOfChildren() ? children[size_t(i)] : nullptr; }
  BOOL IsGroupHead() override { return groupHead; }
  BOOL IsGroupMember() override { return parent && parent->groupHead; }
  BOOL IsNodeHidden(BOOL forRenderer) override { return hidden || (forRenderer && renderHidden); }
  int GetRenderID() override { return renderID; }
  ULONG GetGBufID() override { return gbufID; }
  Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr) override;
  INode* GetTarget() override { return target; }
  DWORD GetWireColor() override { return wireColor; }
  Mtl* GetMtl() override { return material; }
  Object* GetObjectRef() override { return object; }
  // The transform relative to the parent at t: between keys linear per
  // matrix element, held before the first and after the last.
  Matrix3 localTM(TimeValue t) const;
  void DeleteThis() override {}  // the scene deletes its nodes

  std::string name;
  ULONG handle = 0;
  HostSceneNode* parent = nullptr;
  std::vector<HostSceneNode*> children;
  BOOL groupHead = FALSE, hidden = FALSE, renderHidden = FALSE;
  int renderID = -1;
  ULONG gbufID = 0;
  std::vector<std::pair<TimeValue, Matrix3>> keys;  // none: the identity
  HostSceneNode* target = nullptr;
  DWORD wireColor = 0;
  Mtl* material = nullptr;
  Object* object = nullptr;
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
  Animatable* CreateInstance(SClass_ID superClass, Class_ID id) override;

  // A new node under the root (the scene owns it).
  HostSceneNode* newNode(const std::string& name);
  HostSceneNode* find(const std::string& name);
  // Moves `child` under `parent`.
  void setParent(HostSceneNode* child, HostSceneNode* parent);
  const std::vector<std::unique_ptr<HostSceneNode>>& nodes() const { return all; }
  // The nodes that carry an object, in render-id order.
  std::vector<HostSceneNode*> meshNodes() const;

  TimeValue time = 0;

private:
  const HostClassRegistry* classes;
  HostSceneNode root;
  std::vector<std::unique_ptr<HostSceneNode>> all;
};
