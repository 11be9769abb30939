// How a fur object comes into a scene: the host offers its creation only
// while exactly one node is selected whose object evaluates to a geometric
// object that is not fur itself (furCreationOffered, the descriptor's
// OkToCreate); the descriptor's own creation (BeginCreate, EndCreate) then
// makes a fur node at once, at the source node's transform, as its child,
// with `sourceNode` set, and keeps the library's one CreateFurMode current
// until the creation ends. The mode references the source node: when that
// node is deleted the mode asks the host to stop creating. Its mouse
// procedure (CreateFurProc) takes no points. Main thread.
#pragma once
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/ReferenceMaker.h"

class INode;
class Interface;
class TeskFur;

class CreateFurProc : public MouseCallBack {
public:
  int proc(HWND, int, int, int, IPoint2) override { return 0; }
};

class CreateFurMode : public CommandMode, public ReferenceMaker {
public:
  // The mode's command class and identifier.
  static constexpr int kModeID = int(0xC78A3ABDu);

  int Class() override { return CREATE_COMMAND; }
  int ID() override { return kModeID; }
  MouseCallBack* MouseProc(int* numPoints) override;
  ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
  BOOL ChangeFG(CommandMode*) override { return TRUE; }
  void EnterMode() override {}
  void ExitMode() override {}

  // The source node is the mode's one reference.
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;

  // Makes the fur node on `source` (the creation interface kept).
  void start(Interface* ip, INode* source);
  // Closes the new object's rollouts, lets go of the source and forgets the object.
  void finish();

  Interface* ip = nullptr;
  TeskFur* fur = nullptr;
  INode* furNode = nullptr;
  INode* sourceNode = nullptr;

private:
  CreateFurProc mouse;
};

// The library's one mode.
CreateFurMode& createFurMode();

bool furCreationOffered(Interface* ip);
int beginFurCreation(Interface* ip);
int endFurCreation(Interface* ip);
