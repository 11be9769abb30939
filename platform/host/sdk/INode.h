// A scene node as parameter blocks reference it (super class
// BASENODE_CLASS_ID): only its name is part of the stand-in so far.
#pragma once
#include "platform/host/sdk/ReferenceTarget.h"

class INode : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
  virtual const MCHAR* GetName() = 0;
};
