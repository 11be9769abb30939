// The common part of the create modes of host classes that place their
// objects themselves (the physical camera, the IES light): a host command
// mode of the creation class with the creation identifier, which is its own
// mouse procedure (up to 1000 points), answers the host's "selected"
// foreground callback and takes the foreground unless the mode in front
// answers it too. A subclass supplies EnterMode, ExitMode and proc. One
// object per library, made at load; main thread.
#pragma once
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/MaxHeapOperators.h"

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
};

}  // namespace hostkit
