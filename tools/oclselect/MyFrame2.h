// The chooser's window and its controls, top to bottom in one box sizer: the
// check list of devices (id 1000), the "Set devices" button, the "Output"
// label and the log list. The button's click goes to the virtual
// OnSetDevices, which here only lets the event pass on; the window that the
// program shows (MyProject1MyFrame2) overrides it. The controls belong to
// the window (wxWidgets destroys them with it). Main thread only.
#pragma once
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

namespace TUtils {

inline constexpr wxWindowID kCheckListId = 1000;
inline constexpr const char* kChooserTitle = "Choose OpenCL Devices";

class MyFrame2 : public wxFrame {
public:
  explicit MyFrame2(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = kChooserTitle,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(315, 362),
                    long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  ~MyFrame2() override;

protected:
  virtual void OnSetDevices(wxCommandEvent& event) { event.Skip(); }

  wxCheckListBox* checkList;
  wxButton* setDevicesButton;
  wxStaticText* outputLabel;
  wxListBox* logList;
};

}  // namespace TUtils
