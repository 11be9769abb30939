// The host's camera objects (super class CAMERA_CLASS_ID): CameraObject is
// an object a camera node carries, GenCamera the base of the cameras a
// plug-in adds. The host asks them little more here than any object: a
// targeted camera's node hands its camera the distance to its target
// (UpdateTargDistance); a renderer reaches what it needs through
// GetInterface. Main thread.
#pragma once
#include "platform/host/sdk/Object.h"

class INode;

class CameraObject : public Object {
public:
  SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
  // The camera of `node` takes the distance from the node to its target at t
  // (a node without a target changes nothing).
  virtual void UpdateTargDistance(TimeValue t, INode* node) {}
};

class GenCamera : public CameraObject {};
