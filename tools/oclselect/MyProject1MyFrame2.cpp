/*
 * Connects the device model with the window: fillDeviceList shows the model's devices as items,
 * and the button's press copies the ticks back, stores the selection string and reports the
 * outcome in the log. A small adapter lets the model fill the wxWidgets list without depending on
 * it. The list must be filled through fillDeviceList, since item positions lead back to the
 * devices.
 */
#include "tools/oclselect/MyProject1MyFrame2.h"

#include "tools/oclselect/MachineEnvironment.h"
#include "tools/oclselect/NamedSemaphore.h"

namespace TUtils {

namespace {

// The model's check list is the window's wxCheckListBox.
class CheckListBoxItems : public CheckListItems {
public:
  explicit CheckListBoxItems(wxCheckListBox& box) : box(box) {}
  int appendItem(const std::string& text) override { return box.Append(wxString::FromUTF8(text)); }
  void checkItem(int position, bool checked) override { box.Check(unsigned(position), checked); }

private:
  wxCheckListBox& box;
};

}  // namespace

MyProject1MyFrame2::MyProject1MyFrame2(wxWindow* parent)
    : MyFrame2(parent), platformList(std::make_unique<OCLPlatformList>()) {}

MyProject1MyFrame2::~MyProject1MyFrame2() = default;

void MyProject1MyFrame2::log(const std::string& line) { logList->Append(wxString::FromUTF8(line)); }

void MyProject1MyFrame2::fillDeviceList() {
  CheckListBoxItems items(*checkList);
  platformList->fillCheckList(items);
}

void MyProject1MyFrame2::OnSetDevices(wxCommandEvent&) {
  // Unticked items are copied too, so that a device the user cleared gets flag 0.
  for (unsigned item = 0; item < checkList->GetCount(); item++)
    platformList->setDeviceEnabled(int(item), checkList->IsChecked(item));
  const std::string selection = platformList->buildSelection();
  log("Setting device list to: ");
  log(selection);
  if (!writeMachineEnvironment(kSelectionVariable, selection)) {
    log("Failed to update the OpenCL devices to use");
    return;
  }
  log(std::string("Successfuly updated env variable ") + kSelectionVariable + " with the OpenCL devices to use");
  // A running render server keeps the semaphore's one count taken.
  const SemaphoreHandle server = createNamedSemaphore(kRenderServerSemaphore);
  // With no server the count goes from 1 to 0 and back to 1 at once. A null handle gives false, so
  // it also leads to the restart advice.
  if (waitSemaphore(server, 0)) {
    releaseSemaphore(server);
    log("The change will take effect the next time");
    log("the Tesk RT render server runs.");
  } else {
    log("Please restart the Tesk RT render server");
    log("for the change to take effect.");
  }
  closeSemaphore(server);
}

}  // namespace TUtils
