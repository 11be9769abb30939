/*
 * Turns a request for an open-file dialog into one line of text, listing title, filters, shown
 * filter, options, buffer size and initial name, and lets answerFileDialog settle it from the
 * recorder's openAnswers.
 */
#include "platform/host/sdk/HostDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
  if (!ofn) return FALSE;
  HostUiRecorder& r = hostUiRecorder();
  // The filter list is pairs of texts (a name, its patterns), the list ending in an empty text.
  std::string filters;
  int pairs = 0;
  for (const char* p = ofn->lpstrFilter; p && *p; pairs++) {
    const char* pattern = p + std::strlen(p) + 1;
    filters += " | \"" + std::string(p) + "\" \"" + pattern + "\"";
    // An empty pattern stops p on its own terminator, which ends the loop.
    p = pattern + std::strlen(pattern) + (*pattern ? 1 : 0);
  }
  char opts[16];
  std::snprintf(opts, sizeof opts, "0x%x", unsigned(ofn->Flags));
  // Filters count from 1, so an index of 0 is reported as 1.
  const DWORD shown = ofn->nFilterIndex ? ofn->nFilterIndex : 1;
  std::string line = "open dialog \"" + std::string(ofn->lpstrTitle ? ofn->lpstrTitle : "") + "\" filters" + filters +
                     " | shown " + std::to_string(shown) + " options " + opts + " buffer " +
                     std::to_string(ofn->nMaxFile) + " initial \"" + (ofn->lpstrFile ? ofn->lpstrFile : "") + "\"";
  return answerFileDialog(r.openAnswers, ofn, line);
}
