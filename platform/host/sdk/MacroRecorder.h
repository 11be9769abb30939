// The host's macro recorder: the script of what the user does. Here it
// records the calls it gets (one line each: "EmitScript", "Cancel",
// "Disable", "Enable") and what the host writes while it is enabled. One per
// process (libtesk_hostui.so); main thread.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <string>
#include <vector>

class HOSTUI_API MacroRecorder {
public:
  BOOL Enabled() const { return enabled; }
  void Enable();
  void Disable();
  // The end of an interactive creation: the pending script is written out.
  void EmitScript();
  // An interactive creation was aborted: the pending script is dropped.
  void Cancel();
  // A line the host writes (kept only while enabled).
  void Record(const std::string& line);
  const std::vector<std::string>& lines() const { return log; }
  void Reset();

private:
  BOOL enabled = TRUE;
  std::vector<std::string> log;
};

HOSTUI_API MacroRecorder& hostMacroRecorder();
#define macroRecorder (&hostMacroRecorder())
