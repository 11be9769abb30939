// The host's daylight system as a plug-in reads it: the system's object
// (class daylightSystemClassID(), a helper) answers the daylight interface
// (daylightInterfaceID()) with the site's location name, the date (month,
// day, year) and the time of day (hours, minutes, seconds), each as
// floats. DaylightSystemObject is the stand-in's object, whose values a
// test or a scene sets; it lives on the host heap, owned by its node.
// Main thread.
#pragma once
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/Point3.h"

#include <string>

inline Class_ID daylightSystemClassID() { return Class_ID(0x4a1e6deb, 0x31c77d57); }
inline Interface_ID daylightInterfaceID() { return Interface_ID(0x226e7d9a, 0x215a193f); }

class IDaylightSystem : public BaseInterface {
public:
  Interface_ID GetID() override { return daylightInterfaceID(); }
  virtual const MCHAR* GetLocation() = 0;
  virtual Point3 GetDate() = 0;       // month, day, year
  virtual Point3 GetTimeOfDay() = 0;  // hours, minutes, seconds

protected:
  ~IDaylightSystem() = default;
};

class DaylightSystemObject : public Object, public IDaylightSystem {
public:
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  Class_ID ClassID() override { return daylightSystemClassID(); }
  void GetClassName(CStr& s) override { s = CStr("Daylight"); }
  BaseInterface* GetInterface(Interface_ID id) override {
    return id == daylightInterfaceID() && answersInterface ? static_cast<IDaylightSystem*>(this) : nullptr;
  }
  const MCHAR* GetLocation() override { return location.c_str(); }
  Point3 GetDate() override { return date; }
  Point3 GetTimeOfDay() override { return timeOfDay; }

  std::string location = "San Francisco, CA";
  Point3 date{6, 21, 2010};
  Point3 timeOfDay{12, 0, 0};
  bool answersInterface = true;  // false: an older system without the interface
};

// The object a node carries beneath its modifier stack.
inline Object* baseObjectOf(Object* o) {
  while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID) o = static_cast<IDerivedObject*>(o)->GetObjRef();
  return o;
}
