// The common part of the create modes of host classes that place their
// objects themselves (the physical camera, the sun): a host command mode of
// the creation class with the creation identifier, which is its own mouse
// procedure (up to 1000 points), answers the host's "selected" foreground
// callback and takes the foreground unless the mode in front answers it
// too. The class descriptor's creation hooks push and remove it. Its mouse
// procedure takes the window's viewport from the host for the subclass's
// `step` and releases it after (with its implicit grid when the step
// answers 0). A subclass supplies EnterMode, ExitMode and step. One object
// per library, made at load; main thread.
#pragma once
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/MaxHeapOperators.h"

class Interface;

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

  // The class descriptor's BeginCreate and EndCreate: the mode pushed and removed again.
  int begin(Interface* core);
  int end(Interface* core);

  int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) final;

protected:
  // One mouse message in the window's viewport: 1 goes on, 0 ends the operation.
  virtual int step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) = 0;
  // A free move: the host's select cursor, the snap preview and the implicit grid following the mouse.
  void freeMove(ViewExp* vpt, IPoint2 m);

  Interface* ip = nullptr;
};

}  // namespace hostkit
