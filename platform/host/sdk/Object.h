// The objects that scene nodes carry (their world state): an object tells
// whether it converts to another object type and makes the converted copy,
// how long its state holds (ObjectValidity) and what it evaluates to at a
// time (Eval). Converting to its own type answers the object itself; any
// other answer is a new object that the caller deletes. GeomObject is the
// base of geometric objects (super class GEOMOBJECT_CLASS_ID). Main thread,
// or render set-up.
#pragma once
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

class ObjectState;

class Object : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  virtual int CanConvertToType(Class_ID id) { return id == ClassID(); }
  virtual Object* ConvertToType(TimeValue t, Class_ID id) { return id == ClassID() ? this : nullptr; }
  virtual BOOL IsParticleSystem() { return FALSE; }
  // How long the object's state at t holds.
  virtual Interval ObjectValidity(TimeValue t) { return FOREVER; }
  virtual ObjectState Eval(TimeValue t);
  // A copy that a modifier may change (null: the class makes none).
  virtual Object* MakeShallowCopy() { return nullptr; }
};

class GeomObject : public Object {
public:
  virtual int IsRenderable() { return TRUE; }
};

// A node's evaluated pipeline: its object (null for an empty node) and how
// long it holds.
class ObjectState {
public:
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
  Interval Validity(TimeValue t) const { return valid; }
  Object* obj = nullptr;
  Interval valid = FOREVER;
};

inline ObjectState Object::Eval(TimeValue t) {
  ObjectState os(this);
  os.valid = ObjectValidity(t);
  return os;
}
