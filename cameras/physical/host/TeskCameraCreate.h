// How a physical camera comes into a scene and gains or loses its target:
// the library's create mode (one click makes a free camera, click and drag
// a targeted one with its "<name>.Target" node, one undo step "Create
// TeskPhysicalCamera"), the creation callback for the host's own creation,
// and the switch when `targeted` changes on existing nodes. Main thread.
#pragma once
#include "host/framework/ObjectCreateMode.h"
#include "platform/host/sdk/Matrix3.h"

class Interface;
class INode;
class TeskCamera;
class ViewExp;

class TeskCameraCreateMode : public hostkit::ObjectCreateMode {
public:
  // The library's one mode.
  static TeskCameraCreateMode& instance();
  void EnterMode() override;
  void ExitMode() override;

  // The camera waiting to be placed (null outside the mode).
  TeskCamera* waiting() const { return camera; }

private:
  void makeCamera();
  // Forgets the waiting camera; one that no node carries is deleted.
  void dropCamera();
  void abort();
  int step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

  TeskCamera* camera = nullptr;
  bool targeted = false;
  INode* cameraNode = nullptr;
  INode* targetNode = nullptr;
  IPoint2 first;
};

// Whether `camera` is the one the create mode is placing (its `targeted` check box is then disabled).
bool cameraBeingCreated(const TeskCamera* camera);

// Makes or removes the target nodes of the camera's nodes as `targeted` says now.
void switchCameraTarget(TeskCamera* camera);
