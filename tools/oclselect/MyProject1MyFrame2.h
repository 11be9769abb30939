// The window oclselect shows: MyFrame2 with the device model (made empty
// with the window, destroyed with it), the log (every message one new line of
// the log list) and the "Set devices" press, which stores the ticked devices
// as the machine's selection string and probes the render server's
// semaphore to say whether the server must be restarted. Main thread only.
#pragma once
#include "tools/oclselect/MyFrame2.h"
#include "tools/oclselect/OCLPlatformList.h"

#include <memory>
#include <string>

namespace TUtils {

// The machine variable that carries the selection string to the render server.
inline constexpr const char* kSelectionVariable = "TESK_OPENCL_PLATFORMS_x64";

class MyProject1MyFrame2 : public MyFrame2 {
public:
  explicit MyProject1MyFrame2(wxWindow* parent);
  ~MyProject1MyFrame2() override;

  OCLPlatformList& devices() { return *platformList; }
  // Appends `line` to the log list.
  void log(const std::string& line);
  // One check-list item per device of the model, ticked when enabled.
  void fillDeviceList();

protected:
  void OnSetDevices(wxCommandEvent& event) override;

private:
  std::unique_ptr<OCLPlatformList> platformList;
};

}  // namespace TUtils
