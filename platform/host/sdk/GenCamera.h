// The host's camera objects (super class CAMERA_CLASS_ID): CameraObject is
// an object a camera node carries, GenCamera the base of the cameras a
// plug-in adds. The host asks them nothing more here than any object; a
// renderer reaches what it needs through GetInterface. Main thread.
#pragma once
#include "platform/host/sdk/Object.h"

class CameraObject : public Object {
public:
  SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
};

class GenCamera : public CameraObject {};
