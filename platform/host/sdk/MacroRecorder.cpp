/*
 * Keeps an in-memory log in which the enable switch gates only Record: Enable, Disable, EmitScript
 * and Cancel add their line even while recording is off.
 */
#include "platform/host/sdk/MacroRecorder.h"

void MacroRecorder::Enable() {
  enabled = TRUE;
  log.push_back("Enable");
}

void MacroRecorder::Disable() {
  enabled = FALSE;
  log.push_back("Disable");
}

void MacroRecorder::EmitScript() { log.push_back("EmitScript"); }
void MacroRecorder::Cancel() { log.push_back("Cancel"); }

void MacroRecorder::Record(const std::string& line) {
  if (enabled) log.push_back(line);
}

void MacroRecorder::Reset() {
  enabled = TRUE;
  log.clear();
}

MacroRecorder& hostMacroRecorder() {
  static MacroRecorder recorder;
  return recorder;
}
