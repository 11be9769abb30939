/*
 * Answers a colour request from the recorder's queue instead of showing a dialog, and logs request
 * and outcome as one line.
 */
#include "platform/host/sdk/HSVDlg.h"

#include "platform/host/sdk/HostDialogs.h"

#include <cstdio>

int HSVDlg_Do(HWND, DWORD* colour, IPoint2*, HSVCallback* callback, const MCHAR* title) {
  if (!colour) return FALSE;
  HostUiRecorder& r = hostUiRecorder();
  HostUiRecorder::ColourAnswer answer;
  if (!r.hsvAnswers.empty()) answer = r.hsvAnswers.front(), r.hsvAnswers.pop_front();
  char line[160];
  std::snprintf(line, sizeof line, "hsv dialog initial 0x%06x title \"%s\" -> ", unsigned(*colour), title ? title : "");
  std::string text = line;
  // Copied out because line is reused for the answer's colour.
  if (answer.cancel) {
    r.log.push_back(text + "cancel");
    if (callback) callback->ButtonUp(FALSE);
    return FALSE;
  }
  std::snprintf(line, sizeof line, "0x%06x", unsigned(answer.colour));
  r.log.push_back(text + line);
  *colour = answer.colour;
  if (callback) {
    // *colour is already written here, so a callback that reads it sees the chosen value.
    callback->ColorChanged(answer.colour, TRUE);
    callback->ButtonUp(TRUE);
  }
  return TRUE;
}
