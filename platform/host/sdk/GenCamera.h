// The host's camera objects (super class CAMERA_CLASS_ID): CameraObject is
// an object a camera node carries, with what the viewports ask of it (its
// state at a time for the view through it, field of view, target distance,
// clipping and environment ranges); GenCamera is the base of the cameras a
// plug-in adds (camera type, field-of-view controller, and the host's
// settings a camera may keep or ignore). The defaults answer a camera that
// keeps nothing. Main thread.
#pragma once
#include "platform/host/sdk/Object.h"

class Control;
class INode;

// What a viewport looking through a camera needs at a time.
struct CameraState {
  BOOL isOrtho = FALSE;
  float fov = 0;    // horizontal, radians
  float tdist = 0;  // target distance
  BOOL horzLine = FALSE;
  int manualClip = 0;
  float hither = 0, yon = 0;            // near and far clip
  float nearRange = 0, farRange = 0;    // environment range
};

// Camera types and the clip and environment-range selectors.
constexpr int FREE_CAMERA = 0, TARGETED_CAMERA = 1;
constexpr int CAM_HITHER_CLIP = 1, CAM_YON_CLIP = 0;
constexpr int ENV_NEAR_RANGE = 0, ENV_FAR_RANGE = 1;

class CameraObject : public Object {
public:
  SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
  // The state at t into cs; REF_SUCCEED when filled.
  virtual RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* cs) { return REF_FAIL; }
  virtual void SetOrtho(BOOL on) {}
  virtual BOOL IsOrtho() { return FALSE; }
  virtual void SetFOV(TimeValue t, float f) {}
  virtual float GetFOV(TimeValue t, Interval& valid) { return 0; }
  virtual void SetTDist(TimeValue t, float d) {}
  virtual float GetTDist(TimeValue t, Interval& valid) { return 0; }
  // The distance to the node's target, when it has one, becomes the target distance.
  virtual void UpdateTargDistance(TimeValue t, INode* node) {}
  virtual int GetManualClip() { return 0; }
  virtual void SetManualClip(int on) {}
  virtual float GetClipDist(TimeValue t, int which, Interval& valid) { return 0; }
  virtual void SetClipDist(TimeValue t, int which, float d) {}
  virtual void SetEnvRange(TimeValue t, int which, float r) {}
  virtual float GetEnvRange(TimeValue t, int which, Interval& valid) { return 0; }
  virtual void SetEnvDisplay(BOOL on, int notify = TRUE) {}
  virtual BOOL GetEnvDisplay() { return FALSE; }
  virtual void SetConeState(int on) {}
  virtual int GetConeState() { return 0; }
  virtual void SetHorzLineState(int on) {}
  virtual int GetHorzLineState() { return 0; }
  virtual void Enable(int on) {}
};

class GenCamera : public CameraObject {
public:
  // FREE_CAMERA or TARGETED_CAMERA.
  virtual int Type() { return FREE_CAMERA; }
  virtual void SetType(int type) {}
  virtual Control* GetFOVControl() { return nullptr; }
  virtual BOOL SetFOVControl(Control* c) { return FALSE; }
  virtual GenCamera* NewCamera(int type) { return nullptr; }
  virtual void SetFOVType(int type) {}
  virtual int GetFOVType() { return 0; }
  virtual void SetMultiPassEffectEnabled(TimeValue t, BOOL on) {}
  virtual BOOL GetMultiPassEffectEnabled(TimeValue t, Interval& valid) { return FALSE; }
  virtual void SetDOFEnable(TimeValue t, BOOL on) {}
  virtual BOOL GetDOFEnable(TimeValue t, Interval& valid) { return FALSE; }
  virtual void SetDOFFStop(TimeValue t, float f) {}
  virtual float GetDOFFStop(TimeValue t, Interval& valid) { return 0; }
};
