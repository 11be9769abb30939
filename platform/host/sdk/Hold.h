// The host's undo system (theHold): between Begin and Accept or Cancel the
// changes a library makes put restore objects into the hold (Put, taken
// only while Holding: begun and not suspended; otherwise deleted at once).
// Accept closes the outermost step with its label and keeps it in the
// list of steps; Cancel restores what the step's objects recorded, newest
// first, and deletes them. Suspend and Resume nest: while suspended nothing
// is held. Undo and redo of whole steps belong to the host's editors and
// are not run here. One hold per process (libtesk_hostui.so); main thread.
#pragma once
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/WindowTypes.h"

#include <memory>
#include <string>
#include <vector>

class RestoreObj {
public:
  virtual ~RestoreObj() = default;
  // Puts back the state before the change (isUndo: TRUE for an undo).
  virtual void Restore(int isUndo) = 0;
  virtual void Redo() = 0;
  virtual CStr Description() { return CStr("change"); }
};

class HOSTUI_API Hold {
public:
  struct Step {
    std::string label;
    std::vector<std::unique_ptr<RestoreObj>> changes;
  };

  void Begin();
  void Accept(const char* label);
  void Cancel();
  // Takes the object while holding; deletes it otherwise.
  void Put(RestoreObj* change);
  int Holding() const { return level > 0 && suspended == 0; }
  void Suspend() { suspended++; }
  void Resume() {
    if (suspended > 0) suspended--;
  }
  int IsSuspended() const { return suspended > 0; }
  int SuspendCount() const { return suspended; }
  // The accepted steps, oldest first.
  const std::vector<Step>& Steps() const { return steps; }
  // Everything back to a fresh hold (for tests).
  void Reset();

private:
  int level = 0;
  int suspended = 0;
  std::vector<std::unique_ptr<RestoreObj>> open;  // the step being held
  std::vector<Step> steps;
};

HOSTUI_API Hold& hostHold();
#define theHold (hostHold())
