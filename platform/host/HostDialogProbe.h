// hostprobe -dialog: an object's parameter dialog opened in the headless
// material editor (a scene object's rollouts in it as the command panel),
// its rollouts printed (every control with its id, window class, template
// kind, rectangle, style, state and the parameter it binds) and a script of
// user actions replayed against them, with what the recorders saw after
// each action. Main (UI) thread.
#pragma once
#include "platform/host/HostClassRegistry.h"
#include "platform/host/sdk/HostMtlEditor.h"

#include <ostream>
#include <string>

class ReferenceTarget;

void printRollouts(const HostMtlEditor& editor, std::ostream& out);

// -snap: the control whose painted surface is written, and the image file.
struct DialogSnap {
  int control = 0;
  std::string path;
};

// Opens the object's dialog, prints the rollouts and the recorders' lines,
// runs the script when `scriptPath` is not empty, writes the snap when one
// is asked, and closes the dialog.
// False with the reason in `why` (for a script: "<file>:<line>: ...") after
// what was printed so far.
bool probeDialog(ReferenceTarget* obj, const std::string& scriptPath, const HostClassRegistry& classes,
                 std::ostream& out, std::string& why, const DialogSnap* snap = nullptr);
