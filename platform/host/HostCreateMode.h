// The host's own creation of a class that has no create mode of its own
// (its descriptor's BeginCreate answers 0): the mode makes an object of the
// class, and at the first click a node for it (selected, in one undo step
// "Create <class name>"), whose transform relative to the construction plane
// the object's CreateMouseCallBack sets from the mouse until it answers
// CREATE_STOP (the step is accepted) or CREATE_ABORT (the step is cancelled,
// the node and object deleted); a right click outside a creation leaves for
// the standard mode. The scene outlives the mode; main thread.
#pragma once
#include "platform/host/HostScene.h"
#include "platform/host/sdk/CommandMode.h"

// Whether objects of the super class are what nodes carry (geometry, cameras, lights, helpers).
bool hostNodeObjectClass(SClass_ID superClass);

class HostCreateMode : public CommandMode, public MouseCallBack {
public:
  HostCreateMode(HostScene& scene, ClassDesc* desc) : scene(scene), desc(desc) {}
  ~HostCreateMode() override;

  int Class() override { return CREATE_COMMAND; }
  int ID() override { return CID_STDOBJCREATE; }
  MouseCallBack* MouseProc(int* numPoints) override;
  ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
  BOOL ChangeFG(CommandMode* oldMode) override { return !oldMode || oldMode->ChangeFGProc() != CHANGE_FG_SELECTED; }
  void EnterMode() override { makeObject(); }
  void ExitMode() override;
  int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

  // The object waiting for its first click (null outside the mode).
  Object* waiting() const { return object; }

private:
  void makeObject();
  // Forgets the waiting object; one that no node carries is deleted.
  void dropObject();
  // The step cancelled (node and object gone) and a new object waiting.
  void cancel();

  HostScene& scene;
  ClassDesc* desc;
  Object* object = nullptr;
  INode* node = nullptr;  // the node of the last creation
  bool placing = false;   // between the first click and the callback's end
  Matrix3 placement;
};
