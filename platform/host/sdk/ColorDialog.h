// The system's colour dialog, recorded as the other modal dialogs are
// (HostDialogs.h): one log line with the initial colour, the options and
// the first custom colour, and the answer from the recorder's colour
// answers (none queued: cancelled). UI thread only.
#pragma once
#include "platform/host/sdk/HostDialogs.h"

constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2;

struct CHOOSECOLORA {
  DWORD lStructSize = sizeof(CHOOSECOLORA);
  HWND hwndOwner = nullptr;
  COLORREF rgbResult = 0;    // the initial colour with CC_RGBINIT, the chosen one after
  COLORREF* lpCustColors = nullptr;  // 16 custom colours
  DWORD Flags = 0;
};

// TRUE with the chosen colour in rgbResult; FALSE when cancelled.
HOSTUI_API BOOL ChooseColorA(CHOOSECOLORA* cc);
