// The host's modal colour dialog (HSVDlg_Do), recorded as the other modal
// dialogs are (HostDialogs.h): one log line with the initial colour and the
// title, answered from the recorder's hsvAnswers (none queued: cancelled).
// The callback hears ColorChanged with the chosen colour and ButtonUp as
// the dialog closes; a cancelled dialog leaves the colour as it was. UI
// thread only.
#pragma once
#include "platform/host/sdk/IPoint2.h"
#include "platform/host/sdk/WindowTypes.h"

class HSVCallback {
public:
  virtual ~HSVCallback() = default;
  virtual void ButtonDown() {}
  virtual void ButtonUp(BOOL accept) {}
  virtual void ColorChanged(DWORD colour, BOOL buttonUp) {}
  virtual void BeingDestroyed(IPoint2 pos) {}
};

// TRUE with the chosen colour (0x00BBGGRR) in *colour; FALSE when cancelled.
// `pos` (may be null) is where the dialog opens; `title` may be null or empty.
HOSTUI_API int HSVDlg_Do(HWND owner, DWORD* colour, IPoint2* pos, HSVCallback* callback, const MCHAR* title);
