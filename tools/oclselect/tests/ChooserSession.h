// The chooser application run inside a test's child process on its own X
// display: wxWidgets started with a wxOCLSelectApp, an active event loop for
// yielding, a hook that answers every message box at once (keeping its
// message and caption), the window's controls found as the user sees them,
// and "Set devices" pressed through wxWidgets' UI simulation (XTest).
#pragma once
#include "tools/oclselect/MyProject1MyFrame2.h"
#include "tools/oclselect/wxOCLSelectApp.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TUtils {

struct MessageBoxSeen {
  std::string message;
  std::string caption;
  long style;
};

// Every modal message box is recorded and answered OK without showing.
class MessageBoxHook : public wxModalDialogHook {
public:
  std::vector<MessageBoxSeen> boxes;

protected:
  int Enter(wxDialog* dialog) override {
    wxMessageDialog* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (!box) return wxID_NONE;
    boxes.push_back({box->GetMessage().utf8_string(), box->GetCaption().utf8_string(), box->GetMessageDialogStyle()});
    return wxID_OK;
  }
  void Exit(wxDialog*) override {}
};

class ChooserSession {
public:
  static constexpr long kWaitMs = 5000;

  ChooserSession() : app(new wxOCLSelectApp) {
    wxApp::SetInstance(app);
    static char name[] = "oclselect";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    started = wxEntryStart(argc, argv);
    if (!started) return;
    loop = std::make_unique<wxGUIEventLoop>();
    activator = std::make_unique<wxEventLoopActivator>(loop.get());
    hook.Register();
  }

  bool ok() const { return started; }
  // OnInit as the program runs it.
  bool init() { return app->CallOnInit(); }
  MyProject1MyFrame2* frame() const { return dynamic_cast<MyProject1MyFrame2*>(app->GetTopWindow()); }

  wxCheckListBox* checkList() const { return dynamic_cast<wxCheckListBox*>(frame()->FindWindow(kCheckListId)); }
  template <class Control>
  Control* child(const std::function<bool(Control*)>& wanted = {}) const {
    for (wxWindow* w : frame()->GetChildren())
      if (Control* c = dynamic_cast<Control*>(w); c && (!wanted || wanted(c))) return c;
    return nullptr;
  }
  wxButton* setDevicesButton() const { return child<wxButton>(); }
  wxListBox* logList() const {
    return child<wxListBox>([](wxListBox* l) { return !dynamic_cast<wxCheckListBox*>(l); });
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const wxString& s : logList()->GetStrings()) lines.push_back(s.utf8_string());
    return lines;
  }

  // Yields until `done` holds or the time is up; answers `done`.
  bool yieldUntil(const std::function<bool()>& done, long ms = kWaitMs) {
    wxStopWatch clock;
    while (!done() && clock.Time() < ms) {
      wxYield();
      wxMilliSleep(5);
    }
    return done();
  }
  // Presses "Set devices" with the simulated mouse; true when the press
  // reached the window (the log grew).
  bool pressSetDevices() {
    wxButton* button = setDevicesButton();
    if (!yieldUntil([&] { return button->IsShownOnScreen(); })) return false;
    yieldUntil([] { return false; }, 100);  // the window's position settles
    const size_t before = logList()->GetCount();
    wxUIActionSimulator mouse;
    const wxRect r = button->GetScreenRect();
    mouse.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
    yieldUntil([] { return false; }, 50);
    mouse.MouseClick();
    return yieldUntil([&] { return logList()->GetCount() > before; });
  }

  MessageBoxHook hook;

private:
  wxOCLSelectApp* app;
  bool started = false;
  std::unique_ptr<wxGUIEventLoop> loop;
  std::unique_ptr<wxEventLoopActivator> activator;
};

}  // namespace TUtils
