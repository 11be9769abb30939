// The host's exposure control: a tone operator, and the core interface
// (toneOperatorInterfaceID, published with RegisterCOREInterface) that gives
// the scene's current one. A tone operator's physical unit at a time is what
// one scene unit of light stands for in physical units (candelas per square
// metre); host objects that turn physical quantities into scene values scale
// by it. It is active (applies to renders) unless switched off. Main thread.
#pragma once
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/Interval.h"
#include "platform/host/sdk/ReferenceTarget.h"

inline Interface_ID toneOperatorInterfaceID() { return Interface_ID(0x1563269c, 0x7ec41d84); }

class ToneOperator : public ReferenceTarget {
public:
  // The physical unit at t; `valid` is narrowed to where it holds.
  virtual float GetPhysicalUnit(TimeValue t, Interval& valid) const = 0;
  // Whether the exposure control applies at t (on unless switched off).
  virtual BOOL Active(TimeValue t) { return active; }
  virtual void SetActive(BOOL on, TimeValue t) { active = on; }

private:
  BOOL active = TRUE;
};

class ToneOperatorInterface : public FPStaticInterface {
public:
  ToneOperatorInterface() : FPStaticInterface(toneOperatorInterfaceID(), "ToneOperatorInterface", nullptr, FP_CORE) {}
  // The current tone operator, or null when the scene has none.
  virtual ToneOperator* GetToneOperator() const = 0;
};
