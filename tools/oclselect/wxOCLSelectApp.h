// The oclselect application: OnInit lists the machine's OpenCL devices,
// applies the selection string of the program's own environment and shows
// the chooser window; an OpenCL error while listing shows only the
// critical-error box and ends the program. No state of its own besides
// wxWidgets' top window. Main thread only.
#pragma once
#include <wx/app.h>

namespace TUtils {

inline constexpr const char* kCriticalErrorCaption = "Critical OpenCL error!";

class wxOCLSelectApp : public wxApp {
public:
  bool OnInit() override;
};

}  // namespace TUtils
