// The common part of the create modes of host classes that place their
// objects themselves (the physical camera, the IES light, the sun): a host
// command mode of the creation class with the creation identifier, which is
// its own mouse procedure (up to 1000 points), answers the host's
// "selected" foreground callback and takes the foreground unless the mode
// in front answers it too; the class descriptor's creation hooks push and
// remove it. Its mouse procedure takes the window's viewport from the host
// for the subclass's `step` and releases it after (with its implicit grid
// when the step answers 0), and a dragged node follows the mouse onto the
// construction plane. A subclass supplies EnterMode, ExitMode and step. One
// object per library, made at load; main thread.
#pragma once
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/MaxHeapOperators.h"

class INode;
class Interface;
class ViewExp;

namespace hostkit {

// The most points a create mode's mouse procedure takes.
constexpr int kCreateModePoints = 1000;

class ObjectCreateMode : public CommandMode, public MouseCallBack, public MaxHeapOperators {
public:
  int Class() override { return CREATE_COMMAND; }
  int SuperVal() override { return 0; }
  int ID() override { return CID_STDOBJCREATE; }
  MouseCallBack* MouseProc(int* numPoints) override {
    if (numPoints) *numPoints = kCreateModePoints;
    return this;
  }
  ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
  BOOL ChangeFG(CommandMode* oldMode) override { return !oldMode || oldMode->ChangeFGProc() != CHANGE_FG_SELECTED; }

  // The class descriptor's creation hooks: the mode pushed on the host's (which keeps it) and removed again.
  int begin(Interface* core);
  int end(Interface* core);

  int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) final;

protected:
  // One mouse message in the window's viewport: 1 goes on, 0 ends the operation.
  virtual int step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) = 0;
  // `node` and its target (if any) placed at the point m snaps to, relative to the construction plane.
  void placeNew(ViewExp* vpt, IPoint2 m, INode* node, INode* target);
  // `placement` moved to the point m snaps to, and `node` (if any) placed
  // there relative to the construction plane; the macro recorder does not record it.
  void placeDragged(ViewExp* vpt, IPoint2 m, INode* node);
  // The mouse moving without a button: the selection cursor, the snap preview, the implicit grid tracked.
  void freeMove(ViewExp* vpt, IPoint2 m);

  Interface* ip = nullptr;
  Matrix3 placement;
};

}  // namespace hostkit
