// How an IES light comes into a scene: the library's create mode (a node
// at the press, for a targeted light a "<name>.Target" node placed where the
// drag ends, one undo step "Create Tesk IES light"; a release within 2
// pixels of the press makes nothing and starts again). The class
// descriptor pushes it when the host begins creating a TeskIES and removes
// it when the creation ends. One object per library; main thread.
#pragma once
#include "host/framework/ObjectCreateMode.h"
#include "platform/host/sdk/Matrix3.h"

class Interface;
class INode;
class TeskIES;

class TeskIESCreateMode : public hostkit::ObjectCreateMode {
public:
  // The library's one mode.
  static TeskIESCreateMode& instance();
  void EnterMode() override;
  void ExitMode() override;
  int step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

  // The light waiting to be placed (null outside the mode).
  TeskIES* pending() const { return light; }

private:
  // A new pending light with its rollout open in create mode.
  void startLight();
  // Closes the pending light's rollout.
  void closeRollout(unsigned long flags);
  // Cancels what the creation made and starts a new light.
  void restart();
  // Forgets the pending light; one that no node carries is deleted.
  void dropLight();
  void cancelHold();
  TeskIES* light = nullptr;
  INode* lightNode = nullptr;
  INode* targetNode = nullptr;
  IPoint2 first;
  bool targeted = false;
  bool rolloutOpen = false;
  bool holding = false;
};
