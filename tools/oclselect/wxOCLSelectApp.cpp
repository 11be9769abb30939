/*
 * Brings the program from start to a visible window, or ends it at the first OpenCL error. Each
 * step works on the one device list reached through the frame, so the frame is created before
 * anything is enumerated and is shown only once the list has been filled.
 */
#include "tools/oclselect/wxOCLSelectApp.h"

#include "tools/oclselect/MyProject1MyFrame2.h"

#include <wx/msgdlg.h>

#include <cstdlib>
#include <sstream>

namespace TUtils {

bool wxOCLSelectApp::OnInit() {
  MyProject1MyFrame2* frame = new MyProject1MyFrame2(nullptr);
  OCLPlatformList& devices = frame->devices();
  std::ostringstream enumerationLog;
  const int error = devices.enumerate(enumerationLog);
  if (error != 0) {
    enumerationLog << "Error " << error << "occured while getting platforms data";
    wxMessageBox(wxString::FromUTF8(enumerationLog.str()), kCriticalErrorCaption, wxOK | wxCENTRE, nullptr);
    frame->Destroy();  // never shown
    // Returning false from OnInit makes wxWidgets end the program without entering its event loop.
    return false;
  }

  const char* variable = std::getenv(kSelectionVariable);
  // getenv gives null for an unset variable, and the substitution keeps that null out of
  // parseSelection. No parse result stops the start: it only chooses the line that is logged.
  const int parsed = devices.parseSelection(variable ? variable : "");
  if (parsed == SELECTION_EMPTY)
    frame->log(std::string("Environment variable ") + kSelectionVariable + " not found - using all available devices");
  else if (parsed != SELECTION_OK)
    frame->log("Error " + OCLPlatformList::errorText(parsed) +
               "occured while parsing environment string - using all available devices!");
  else
    frame->log("Successfully parsed environment variable");
  frame->log("Found a total of " + std::to_string(devices.platformCount) + " OpenCL platforms");
  frame->log("Found a total of " + std::to_string(devices.totalDevices()) + " OpenCL devices");

  frame->fillDeviceList();
  frame->Show(true);
  SetTopWindow(frame);
  return true;
}

}  // namespace TUtils
