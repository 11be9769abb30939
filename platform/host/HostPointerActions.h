// hostprobe -dialog's user actions at client points of a control: the
// mouse (move, down, up, dblclick, wheel) and the keyboard (key), with
// Ctrl, Alt and Shift held; the answers of the next input box (input) and
// colour dialog (pick); the timers' ticks (timer); and -snap, a control's
// painted surface written as an image. Main (UI) thread.
//
//   move|down|up|dblclick <id> x,y [left|right|middle] [ctrl] [alt] [shift]
//   wheel <id> x,y <steps> [ctrl] [alt] [shift]      (steps of 120, negative: towards the user)
//   key <id> delete|escape|return|tab|<number> [ctrl] [alt] [shift]
//   input <text> | input escape | input close
//   pick r,g,b | pick cancel
//   timer [count] [ctrl] [alt] [shift]   (the buttons as the last down or up left them)
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <string>

bool isPointerVerb(const std::string& verb);
// The action of `verb` on control `c` with the rest of its line; false with
// the reason (a point outside the control names it and its size).
bool runPointerAction(const std::string& verb, HWND c, const std::string& args, std::string& why);
bool queueInputAnswer(const std::string& args, std::string& why);
// The answer of the system's colour dialog, or with `hostDialog` of the host's (HSVDlg_Do).
bool queueColourAnswer(const std::string& args, std::string& why, bool hostDialog = false);
bool fireTimers(const std::string& args, std::string& why);
// The whole control painted (InvalidateRect, UpdateWindow) and its surface written by the file's
// extension; each channel is the surface's 8-bit value / 255.
bool snapControl(HWND c, const std::string& path, std::string& why);
