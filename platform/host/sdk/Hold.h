// The host's undo system (theHold): between Begin and Accept or Cancel the
// changes a library makes put restore objects into the hold (Put, taken
// only while Holding: begun and not suspended; otherwise deleted at once).
// Accept closes the outermost step with its label and keeps it in the
// list of steps; Cancel restores what the step's objects recorded, newest
// first, and deletes them. Suspend and Resume nest: while suspended nothing
// is held. Undo takes back the newest accepted step (its objects restored
// newest first) and keeps it for Redo, which makes its changes again
// (oldest first); a step accepted after an undo drops what could be redone.
// Neither runs while a step is open. One hold per process
// (libtesk_hostui.so); main thread. Put is virtual so that code linked
// without the user-interface library (the parameter blocks of the SDK's
// static part) reaches the process's hold through its weak hostHold alone.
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
  // The object whose state it keeps (Hold::Forget drops it with that object).
  virtual const void* Owner() const { return nullptr; }
};

class HOSTUI_API Hold {
public:
  struct Step {
    std::string label;
    std::vector<std::unique_ptr<RestoreObj>> changes;
  };

  virtual ~Hold() = default;
  void Begin();
  void Accept(const char* label);
  void Cancel();
  // Takes the object while holding; deletes it otherwise.
  virtual void Put(RestoreObj* change);
  // False (nothing done) while a step is open or with no step to take back.
  BOOL Undo();
  BOOL Redo();
  int Holding() const { return level > 0 && suspended == 0; }
  // Counts the outermost Begins: a holder that records a thing's state once
  // a step compares it with the number it recorded under.
  unsigned long StepNumber() const { return stepNumber; }
  void Suspend() { suspended++; }
  void Resume() {
    if (suspended > 0) suspended--;
  }
  int IsSuspended() const { return suspended > 0; }
  int SuspendCount() const { return suspended; }
  // The accepted steps not undone, oldest first.
  const std::vector<Step>& Steps() const { return steps; }
  // The undone steps, the next to redo last.
  const std::vector<Step>& RedoSteps() const { return undone; }
  // Deletes every object of `owner` from the open, accepted and undone
  // steps (an object that goes takes its changes along; the steps stay).
  virtual void Forget(const void* owner);
  // Everything back to a fresh hold (for tests).
  void Reset();

private:
  int level = 0;
  int suspended = 0;
  unsigned long stepNumber = 0;
  std::vector<std::unique_ptr<RestoreObj>> open;  // the step being held
  std::vector<Step> steps;
  std::vector<Step> undone;
};

HOSTUI_API Hold& hostHold();
#define theHold (hostHold())
