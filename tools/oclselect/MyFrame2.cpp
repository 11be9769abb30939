/*
 * Lays out the chooser's controls in the constructor and ties the button's click, until the
 * destructor, to a virtual method, so a derived window reacts without wiring of its own.
 */
#include "tools/oclselect/MyFrame2.h"

#include <wx/sizer.h>

namespace TUtils {

namespace {

constexpr int kBorder = 5;

}  // namespace

MyFrame2::MyFrame2(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style)
    : wxFrame(parent, id, title, pos, size, style) {
  SetSizeHints(wxDefaultSize, wxDefaultSize);
  wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
  wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);

  checkList = new wxCheckListBox(this, kCheckListId, wxDefaultPosition, wxSize(300, 150), 0, nullptr, 0);
  column->Add(checkList, 1, wxEXPAND | wxALL, kBorder);
  setDevicesButton = new wxButton(this, wxID_ANY, "Set devices", wxDefaultPosition, wxDefaultSize, 0);
  column->Add(setDevicesButton, 0, wxALL, kBorder);
  outputLabel = new wxStaticText(this, wxID_ANY, "Output", wxDefaultPosition, wxDefaultSize, 0);
  outputLabel->Wrap(-1);
  column->Add(outputLabel, 0, wxALL, kBorder);
  logList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(300, 60), 0, nullptr, 0);
  column->Add(logList, 1, wxEXPAND | wxALL, kBorder);

  outer->Add(column, 1, wxEXPAND, kBorder);
  SetSizer(outer);
  Layout();
  // Fit sets the window to the smallest size that holds the controls, so the size given to the
  // constructor does not last.
  outer->Fit(this);

  setDevicesButton->Connect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(MyFrame2::OnSetDevices), nullptr, this);
}

MyFrame2::~MyFrame2() {
  // The arguments must match those of Connect for the entry to be found. The button still exists
  // here, as the base class destroys child windows later.
  setDevicesButton->Disconnect(wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(MyFrame2::OnSetDevices), nullptr,
                               this);
}

}  // namespace TUtils
