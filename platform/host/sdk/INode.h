// A scene node (super class BASENODE_CLASS_ID): its name and handle, its
// place in the hierarchy (parent, children, groups; AttachChild and Detach
// keep the world transform when asked), visibility, selection and freeze,
// the ids the renderer knows it by (render id: the render loop's node id;
// G-buffer id: the object id), transforms at a time, target, wire colour,
// material, the object it carries (its modifier stack) and the world-space
// modifiers over it, and its evaluated pipeline (EvalWorldState, with the
// state's validity). The host's scene owns its nodes; they change on the
// main thread only, and render threads read them while nothing changes.
// The defaults answer an empty node that is not in a scene.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/Object.h"

class Mtl;
class IDerivedObject;
class Control;

class INode : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  // Every scene node is of the node class (1, 0).
  Class_ID ClassID() override { return Class_ID(BASENODE_CLASS_ID, 0); }
  virtual const MCHAR* GetName() = 0;
  virtual void SetName(const MCHAR* name) {}
  virtual ULONG GetHandle() { return 0; }
  virtual BOOL IsRootNode() { return FALSE; }
  virtual INode* GetParentNode() { return nullptr; }
  virtual int NumberOfChildren() { return 0; }
  virtual INode* GetChildNode(int i) { return nullptr; }
  // Makes `child` a child of this node; with keepTM its world transform
  // stays, else its transform relative to the parent does.
  virtual void AttachChild(INode* child, int keepTM = 1) {}
  // Moves the node under the scene's root, likewise.
  virtual void Detach(TimeValue t, int keepTM = 1) {}
  virtual BOOL IsGroupHead() { return FALSE; }
  virtual BOOL IsGroupMember() { return FALSE; }
  // Hidden in the viewports; asked for the renderer, also a node that is
  // not renderable.
  virtual BOOL IsNodeHidden(BOOL forRenderer = FALSE) { return FALSE; }
  virtual BOOL IsHidden(DWORD hflags = 0, BOOL forRenderer = FALSE) { return IsNodeHidden(forRenderer); }
  virtual BOOL Selected() { return FALSE; }
  // How visible the node renders at t (0: not seen by any ray, 1: wholly).
  virtual float GetVisibility(TimeValue t, Interval* valid = nullptr) { return 1; }
  virtual void SetVisibility(TimeValue t, float vis) {}
  virtual BOOL IsFrozen() { return FALSE; }
  virtual int GetRenderID() { return -1; }
  virtual ULONG GetGBufID() { return 0; }
  virtual void SetGBufID(ULONG id) {}
  // The node's pivot, and its object's frame (the pivot offset applied), in
  // world space at t. After world-space modifiers the object's points are in
  // world space already: the identity when an enabled one applies.
  virtual Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr) { return Matrix3(); }
  // Sets the transform so that the node's world transform at t is `tm`.
  virtual void SetNodeTM(TimeValue t, const Matrix3& tm) {}
  virtual Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr) { return GetNodeTM(t, valid); }
  virtual Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr) { return GetObjectTM(t, valid); }
  virtual INode* GetTarget() { return nullptr; }
  // The target's world transform at t; FALSE for a node without a target.
  virtual BOOL GetTargetTM(TimeValue t, Matrix3& m) {
    INode* target = GetTarget();
    if (!target) return FALSE;
    m = target->GetNodeTM(t);
    return TRUE;
  }
  // Marks the node as the target of another (a target node).
  virtual void SetIsTarget(BOOL on) {}
  virtual BOOL IsTarget() { return FALSE; }
  // A hit test met the line to the target: the node and its target are hit as a pair.
  virtual void SetTargetNodePair(int on) {}
  virtual int GetTargetNodePair() { return 0; }
  // Drawn as a dependent of the selection.
  virtual BOOL Dependent() { return FALSE; }
  // The transform controller (its look-at target is the node's target).
  virtual Control* GetTMController() { return nullptr; }
  virtual BOOL SetTMController(Control* c) { return FALSE; }
  virtual DWORD GetWireColor() { return 0; }
  // The wire colour as red, green and blue bytes (red the lowest).
  virtual void SetWireColor(DWORD colour) {}
  virtual Mtl* GetMtl() { return nullptr; }
  virtual void SetMtl(Mtl* mtl) {}
  virtual Object* GetObjectRef() { return nullptr; }
  // The derived object of the world-space modifiers over the node's object, or null.
  virtual IDerivedObject* GetWSMDerivedObject() { return nullptr; }
  // Takes the render and display properties of `from` (hidden flags, the
  // G-buffer id, the wire colour).
  virtual void CopyProperties(INode* from) {}
  virtual ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE) {
    Object* o = GetObjectRef();
    return o ? o->Eval(t) : ObjectState();
  }
};
