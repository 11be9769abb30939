// What the fake outside hair systems' scene classes share: a geometric
// object with one parameter block (the SDK's one-block shell) whose state
// holds for one time only, and the public descriptor of such a class by
// name and Class_ID. Not a deliverable. Main thread.
#pragma once
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/OneBlockShell.h"

class FakeOneBlockObject : public HostBlockOwner<GeomObject> {
public:
  Interval ObjectValidity(TimeValue t) override { return Interval(t, t); }
};

// The public descriptor of the geometric object class T.
template <class T>
class FakeObjectClassDesc : public HostClassOf<T, 1> {
public:
  FakeObjectClassDesc(const char* name, Class_ID id) : HostClassOf<T, 1>(name, GEOMOBJECT_CLASS_ID, id) {}
};
