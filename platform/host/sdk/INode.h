// A scene node (super class BASENODE_CLASS_ID): its name and handle, its
// place in the hierarchy (parent, children, groups), visibility, the ids
// the renderer knows it by (render id: the render loop's node id; G-buffer
// id: the object id), transforms at a time, target, wire colour, material
// and the object it carries. The host's scene owns its nodes; they change
// on the main thread only, and render threads read them while nothing
// changes. The defaults answer an empty node that is not in a scene.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/Object.h"

class Mtl;

class INode : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  virtual const MCHAR* GetName() = 0;
  virtual ULONG GetHandle() { return 0; }
  virtual BOOL IsRootNode() { return FALSE; }
  virtual INode* GetParentNode() { return nullptr; }
  virtual int NumberOfChildren() { return 0; }
  virtual INode* GetChildNode(int i) { return nullptr; }
  virtual BOOL IsGroupHead() { return FALSE; }
  virtual BOOL IsGroupMember() { return FALSE; }
  // Hidden in the viewports; asked for the renderer, also a node that is
  // not renderable.
  virtual BOOL IsNodeHidden(BOOL forRenderer = FALSE) { return FALSE; }
  virtual BOOL IsHidden(DWORD hflags = 0, BOOL forRenderer = FALSE) { return IsNodeHidden(forRenderer); }
  virtual int GetRenderID() { return -1; }
  virtual ULONG GetGBufID() { return 0; }
  // The node's pivot, and its object's frame (the pivot offset applied), in
  // world space at t; space warps are not modelled, so the object's frame
  // after them is its frame.
  virtual Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr) { return Matrix3(); }
  virtual Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr) { return GetNodeTM(t, valid); }
  virtual Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
  virtual INode* GetTarget() { return nullptr; }
  virtual DWORD GetWireColor() { return 0; }
  virtual Mtl* GetMtl() { return nullptr; }
  virtual Object* GetObjectRef() { return nullptr; }
  virtual ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) { return ObjectState(GetObjectRef()); }
};
