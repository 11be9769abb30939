// The objects that scene nodes carry (their world state): an object tells
// whether it converts to another object type and makes the converted copy.
// Converting to its own type answers the object itself; any other answer
// is a new object that the caller deletes. Main thread, or render set-up.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/ReferenceTarget.h"

// The triangle object's and the polygon object's class ids.
constexpr ULONG TRIOBJ_CLASS_ID = 9;
constexpr ULONG POLYOBJ_CLASS_ID = 0x5d21369a;
inline Class_ID triObjectClassID() { return Class_ID(TRIOBJ_CLASS_ID, 0); }
inline Class_ID polyObjectClassID() { return Class_ID(POLYOBJ_CLASS_ID, 0); }

class Object : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  virtual int CanConvertToType(Class_ID id) { return id == ClassID(); }
  virtual Object* ConvertToType(TimeValue t, Class_ID id) { return id == ClassID() ? this : nullptr; }
  virtual BOOL IsParticleSystem() { return FALSE; }
};

// A node's evaluated pipeline: its object (null for an empty node).
class ObjectState {
public:
  ObjectState() = default;
  explicit ObjectState(Object* o) : obj(o) {}
  Object* obj = nullptr;
};
