// The host's target object: what a target node carries (the point a
// camera or light looks at). It draws a small box at its node. Made by the
// host (Interface::CreateInstance with GEOMOBJECT_CLASS_ID and
// targetObjectClassID()); owned by its node; main thread.
#pragma once
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/WindowTypes.h"

constexpr ULONG TARGET_CLASS_ID = 0x1020;
inline Class_ID targetObjectClassID() { return Class_ID(TARGET_CLASS_ID, 0); }

class HOSTUI_API TargetObject : public GeomObject {
public:
  Class_ID ClassID() override { return targetObjectClassID(); }
  void GetClassName(CStr& s) override { s = CStr("Target"); }
  int IsRenderable() override { return FALSE; }
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
};
