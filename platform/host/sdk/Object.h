// The objects that scene nodes carry (their world state): an object tells
// whether it converts to another object type and makes the converted copy,
// how long its state holds (ObjectValidity) and what it evaluates to at a
// time (Eval). Converting to its own type answers the object itself; any
// other answer is a new object that the caller deletes. GeomObject is the
// base of geometric objects (super class GEOMOBJECT_CLASS_ID). Main thread,
// or render set-up.
#pragma once
#include "platform/host/sdk/Box3.h"
#include "platform/host/sdk/IPoint2.h"
#include "platform/host/sdk/Interval.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/ReferenceTarget.h"

// The triangle object's and the polygon object's class ids.
constexpr ULONG TRIOBJ_CLASS_ID = 9;
constexpr ULONG POLYOBJ_CLASS_ID = 0x5d21369a;
inline Class_ID triObjectClassID() { return Class_ID(TRIOBJ_CLASS_ID, 0); }
inline Class_ID polyObjectClassID() { return Class_ID(POLYOBJ_CLASS_ID, 0); }
// The class a modifier takes when it takes any object.
inline Class_ID defObjectClassID() { return Class_ID(0xAAAAAAAA, 0); }

// The host's extended display flags (SetExtendedDisplay): a node being
// dragged, and the box asked for a zoom to the scene's extents.
constexpr int EXT_DISP_DRAGGING = 0x8;
constexpr int EXT_DISP_ZOOM_EXT = 0x20;

class ObjectState;
class INode;
class ViewExp;
class CreateMouseCallBack;

class Object : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  virtual int CanConvertToType(Class_ID id) { return id == ClassID(); }
  virtual Object* ConvertToType(TimeValue t, Class_ID id) { return id == ClassID() ? this : nullptr; }
  virtual BOOL IsParticleSystem() { return FALSE; }
  // How long the object's state at t holds.
  virtual Interval ObjectValidity(TimeValue t) { return FOREVER; }
  virtual ObjectState Eval(TimeValue t);
  // The object at the bottom of its modifier stack (itself for a plain object).
  virtual Object* FindBaseObject() { return this; }
  // A copy that a modifier may change (null: the class makes none).
  virtual Object* MakeShallowCopy() { return nullptr; }

  // The viewports: drawing at t for `node` (1 when something was drawn),
  // a hit test of the host's type (HITTYPE_...) at the screen points p (1
  // on a hit), the world and local boxes, the host's extended display flags.
  virtual int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) { return 0; }
  virtual int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
    return 0;
  }
  virtual void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {}
  virtual void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {}
  // The box a modifier deforms (with tm: its corners through tm).
  virtual void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) {}
  // The name a new node of the object starts from, and the object's kind as the host names it.
  virtual void InitNodeName(CStr& s) { GetClassName(s); }
  virtual const MCHAR* GetObjectName() { return ""; }
  virtual void SetExtendedDisplay(int flags) {}
  // What places a new object the host creates itself (null: the class has its own create mode).
  virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
};

class Mesh;

class GeomObject : public Object {
public:
  virtual int IsRenderable() { return TRUE; }
  // The triangle mesh a renderer takes at t (null: the object gives none);
  // needDelete: the caller deletes it.
  virtual Mesh* GetRenderMesh(TimeValue t, INode* node, BOOL& needDelete) {
    needDelete = FALSE;
    return nullptr;
  }
};

// A node's evaluated pipeline: its object (null for an empty node) and how
// long it holds.
class ObjectState {
public:
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
  Interval Validity(TimeValue t) const { return valid; }
  // The object's own transform on top of its node's, valid over tmValid (none: the node's alone).
  void setTM(const Matrix3& m, Interval validity) { tm = m, hasTM = true, tmValid = validity; }
  Interval TMValid() const { return tmValid; }
  Object* obj = nullptr;
  Interval valid = FOREVER;
  Matrix3 tm;
  bool hasTM = false;
  Interval tmValid = FOREVER;
};

inline ObjectState Object::Eval(TimeValue t) {
  ObjectState os(this);
  os.valid = ObjectValidity(t);
  return os;
}
