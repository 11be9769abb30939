// A node's transform controller. The stand-in's nodes keep their keyed
// transforms themselves; a controller decides what the node's world
// transform is made of them: the default controller takes them as they
// are, a look-at controller keeps their position and turns the node's -z
// towards its target node (reference 0, world z up). Copy takes over
// another controller's animation (the keys stay the node's here, so only
// the call is kept). Controllers are reference targets owned by the nodes
// that reference them; made in libtesk_hostui.so; main thread.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/ReferenceTarget.h"
#include "platform/host/sdk/WindowTypes.h"

class INode;

constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;
// The super classes of a float's and of a point's (or colour's) controller.
constexpr SClass_ID CTRL_FLOAT_CLASS_ID = 0x9003, CTRL_POINT3_CLASS_ID = 0x900B;
constexpr ULONG LOOKAT_CONTROL_CLASS_ID = 0x2011;
constexpr ULONG PRS_CONTROL_CLASS_ID = 0x2005;

class HOSTUI_API Control : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(PRS_CONTROL_CLASS_ID, 0); }
  void GetClassName(CStr& s) override { s = CStr("Position/Rotation/Scale"); }
  virtual void Copy(Control* from) { copiedFrom = from ? from->ClassID() : Class_ID(); }
  // The node's world transform from its keyed one at t.
  virtual Matrix3 Evaluate(TimeValue t, const Matrix3& keyed) { return keyed; }
  // A look-at controller's target (null for the others).
  virtual INode* GetTarget() { return nullptr; }
  virtual void SetTarget(INode* target) {}

  Class_ID copiedFrom;  // the class of the controller last copied
};

class HOSTUI_API LookAtControl : public Control {
public:
  Class_ID ClassID() override { return Class_ID(LOOKAT_CONTROL_CLASS_ID, 0); }
  void GetClassName(CStr& s) override { s = CStr("LookAt"); }
  Matrix3 Evaluate(TimeValue t, const Matrix3& keyed) override;
  INode* GetTarget() override { return target; }
  void SetTarget(INode* node) override;
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle t) override;

private:
  INode* target = nullptr;
};

// A new look-at controller, and a new default transform controller.
HOSTUI_API Control* CreateLookatControl();
HOSTUI_API Control* NewDefaultMatrix3Controller();
