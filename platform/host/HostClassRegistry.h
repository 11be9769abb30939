// The host's classes: every class descriptor the loaded libraries offer,
// found by class name (or internal name), or by super class and Class_ID
// (which also finds the host's own classes, as its photometric light, that
// no library offers and no listing shows).
// A descriptor is refused, with the reason, when its super class is not one
// the host knows, its identifiers are taken, or one of its parameter block
// descriptors did not parse. Descriptors belong to their libraries; the
// registry only points at them. Main thread.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"

#include <string>
#include <vector>

struct HostClass {
  ClassDesc* desc;
  std::string library;  // the file it came from
};

class HostClassRegistry {
public:
  // Adds the descriptor; false with the reason in `why`.
  bool add(ClassDesc* desc, const std::string& library, std::string& why);
  const HostClass* find(const char* name) const;
  const HostClass* find(SClass_ID superClass, Class_ID id) const;
  const std::vector<HostClass>& classes() const { return all; }
  void clear() { all.clear(); }

private:
  std::vector<HostClass> all;
};

// One of the host's own classes (library "(host)"), or null.
const HostClass* hostOwnClass(SClass_ID superClass, Class_ID id);

// The host's name of a super class ("texture map", ...), or null for one it
// does not know.
const char* superClassName(SClass_ID id);
