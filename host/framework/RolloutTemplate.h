// A library's rollout as a dialog resource, built row by row in the
// host's usual columns (dialog units, 108 wide): labels from the left, an
// edit field and its spinner at the right, check boxes, radio buttons,
// group boxes, lists and buttons at given places, each control at its id,
// then registered under the library's module (hostRegisterDialogResource).
// Built at load by a static initialiser of the library; main thread.
#pragma once
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"

namespace hostkit {

// A rollout's columns and sizes.
constexpr int kRolloutWidth = 108;
constexpr int kLabelX = 2, kLabelWidth = 64, kLabelHeight = 8;
constexpr int kEditX = 68, kEditWidth = 28, kSpinnerX = 98, kSpinnerWidth = 7, kRowHeight = 10;
constexpr int kCheckWidth = 9;
constexpr int kButtonHeight = 12, kListHeight = 12;
// A group box (a "Button" of that style).
constexpr DWORD kGroupBoxStyle = 0x0007;

class RolloutTemplate {
public:
  RolloutTemplate(int height, const char* font) {
    t.cx = kRolloutWidth, t.cy = height, t.style = WS_CHILD | WS_VISIBLE | DS_SETFONT, t.font = font, t.pointSize = 8;
  }
  RolloutTemplate& label(int id, int y, const char* text, int width = kLabelWidth, int x = kLabelX, DWORD style = 0) {
    return add(0, WC_STATIC, style, x, y, width, kLabelHeight, id, text);
  }
  // An edit field and its spinner in the row's columns (or from x).
  RolloutTemplate& spinner(int edit, int spin, int y, DWORD style = 0, int x = kEditX) {
    add(2, "CustEdit", style, x, y, kEditWidth, kRowHeight, edit);
    return add(1, "SpinnerControl", style, x + kSpinnerX - kEditX, y, kSpinnerWidth, kRowHeight, spin);
  }
  RolloutTemplate& check(int id, int y, int x = kEditX, int width = kCheckWidth, const char* text = "") {
    return add(1, WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, x, y, width, kRowHeight, id, text);
  }
  RolloutTemplate& radio(int id, int y, int x, int width, const char* text) {
    return add(1, WC_BUTTON, BS_AUTORADIOBUTTON | WS_TABSTOP, x, y, width, kRowHeight, id, text);
  }
  RolloutTemplate& group(int y, int height, const char* text) {
    return add(1, WC_BUTTON, kGroupBoxStyle, kLabelX, y, kRolloutWidth - 2 * kLabelX, height, -1, text);
  }
  RolloutTemplate& list(int id, int y, int x, int width) {
    return add(1, WC_COMBOBOX, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, y, width, kListHeight, id);
  }
  RolloutTemplate& button(int id, int x, int y, int width, const char* text = "") {
    return add(1, "CustButton", WS_TABSTOP, x, y, width, kButtonHeight, id, text);
  }
  RolloutTemplate& add(int kind, const char* cls, DWORD style, int x, int y, int cx, int cy, int id,
                       const char* text = "") {
    addDialogControl(t, kind, cls, style, x, y, cx, cy, id, text);
    return *this;
  }
  void registerAs(HINSTANCE module, int resource) { hostRegisterDialogResource(module, resource, t); }

private:
  DLGTEMPLATE t;
};

}  // namespace hostkit
