/*
 * Answers the colour dialog from a queue instead of opening a window, and logs one line per call
 * with the outcome.
 */
#include "platform/host/sdk/ColorDialog.h"

#include <cstdio>

BOOL ChooseColorA(CHOOSECOLORA* cc) {
  if (!cc) return FALSE;
  HostUiRecorder& r = hostUiRecorder();
  HostUiRecorder::ColourAnswer answer;
  if (!r.colourAnswers.empty()) answer = r.colourAnswers.front(), r.colourAnswers.pop_front();
  char line[160];
  std::snprintf(line, sizeof line, "colour dialog initial 0x%06x options 0x%x custom[0] 0x%06x -> ", unsigned(cc->rgbResult),
                unsigned(cc->Flags), cc->lpCustColors ? unsigned(cc->lpCustColors[0]) : 0u);
  std::string text = line;
  if (answer.cancel) {
    r.log.push_back(text + "cancel");
    return FALSE;
  }
  std::snprintf(line, sizeof line, "0x%06x", unsigned(answer.colour));
  r.log.push_back(text + line);
  // Reached only on a confirmed choice; a cancel leaves the caller's colour as it was.
  cc->rgbResult = answer.colour;
  return TRUE;
}
