// How a sun comes into a scene: the library's create mode, a two-point
// drag (press at the sun, drag to its target, release) that makes the sun's
// node and a "<name>.Target" node aimed by a look-at, one undo step
// "Create TeskSun", and then offers a TeskSky for the host's environment
// slot (TeskSun::offerSkyEnvironment). A release within a pixel of the press
// aborts: the hold is cancelled and nothing stays. The creation callback the
// sun hands out for the host's own creation is the host lights' one.
//
// Ownership: the mode is one object of the library; it owns the sun waiting
// for its first press (deleted when the mode leaves), the host owns the
// nodes it made. Main thread.
#pragma once
#include "host/framework/ObjectCreateMode.h"
#include "host/lights/framework/LightCreateCallback.h"
#include "platform/host/sdk/Matrix3.h"

class INode;
class TeskSun;
class ViewExp;

// The sun's creation callback for the host's own creation: a point stops
// at the first point, an abort aborts; unbound it aborts.
class TeskSunCreateMouseCallback : public hostkit::LightCreateCallback {};

class TeskSunCreateMode : public hostkit::ObjectCreateMode {
public:
  // The library's one mode.
  static TeskSunCreateMode& instance();

  void EnterMode() override;
  void ExitMode() override;

  // The sun waiting for its press or just made (null outside the mode).
  TeskSun* pending() const { return sun; }

private:
  // A new sun with its rollout open; no node yet.
  void startSun();
  // Closes the pending sun's rollout with `flags`.
  void closeRollout(unsigned long flags);
  // Forgets the pending sun; one that no node carries is deleted.
  void dropSun();
  // Whether the pending sun still exists: it waits for its press, or its
  // node is still in the scene (an undo deletes both); false forgets it.
  bool sunAlive();
  void abort();
  // The first press; false when it is ignored.
  bool press(ViewExp* vpt, HWND hwnd, int flags, IPoint2 m);
  void release(ViewExp* vpt, IPoint2 m);
  // The target follows the mouse.
  void placeTarget(ViewExp* vpt, IPoint2 m);
  int step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

  TeskSun* sun = nullptr;
  INode* sunNode = nullptr;
  ULONG sunHandle = 0;
  INode* targetNode = nullptr;
  IPoint2 first;
  // The mode opened the host's undo hold of the creation under way.
  bool holding = false;
};
