/*
 * Gives the control classes their window procedures, accessors over the state kept in the window
 * itself, and functions that play a user's action. An action first checks the window's class and
 * that it is enabled and visible, then stores the new state and only then messages the parent, so
 * a handler reads the new value. A spinner and its edit field point at each other: a number typed
 * in the field sets the spinner, and the spinner writes its value back as text.
 */
#include "platform/host/sdk/CustomControls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// IsWindow runs first, so the class name is not read through a null or destroyed handle.
bool is(HWND w, const char* cls) { return IsWindow(w) && !strcasecmp(w->windowClass.c_str(), cls); }

// The control's id travels in the low word and the code in the high word, with the handle as
// lParam, the layout of WM_COMMAND.
void notifyParent(HWND w, UINT msg, unsigned code) {
  SendMessageA(w->parent, msg, MAKEWPARAM(unsigned(w->id), code), reinterpret_cast<LPARAM>(w));
}

LRESULT buttonProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The low four bits of the style hold the kind of button.
  DWORD kind = w->style & 0xF;
  switch (msg) {
    case BM_GETCHECK: return w->checked;
    case BM_SETCHECK: w->checked = int(wParam); return 0;
    case WM_LBUTTONUP:
      if (kind == BS_AUTOCHECKBOX) w->checked = !w->checked;
      if (kind == BS_AUTORADIOBUTTON) w->checked = 1;
      notifyParent(w, WM_COMMAND, BN_CLICKED);
      return 0;
    default: return DefWindowProcA(w, msg, wParam, lParam);
  }
}

LRESULT custButtonProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN) notifyParent(w, WM_COMMAND, BN_BUTTONDOWN);
  else if (msg == WM_LBUTTONUP) {
    notifyParent(w, WM_COMMAND, BN_BUTTONUP);
    // The parent may destroy the button while it handles BN_BUTTONUP, so the window is checked
    // again before the click is sent.
    if (IsWindow(w)) notifyParent(w, WM_COMMAND, BN_CLICKED);
  } else return DefWindowProcA(w, msg, wParam, lParam);
  return 0;
}

LRESULT comboProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& items = w->items;
  auto valid = [&](WPARAM i) { return i < items.size(); };
  switch (msg) {
    case CB_ADDSTRING:
      items.push_back({lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
      return LRESULT(items.size() - 1);
    case CB_RESETCONTENT: items.clear(), w->curSel = -1; return 0;
    case CB_GETCOUNT: return LRESULT(items.size());
    case CB_GETCURSEL: return w->curSel;
    case CB_SETCURSEL:
      // An index outside the list clears the selection and answers CB_ERR; -1 lands here too,
      // since it becomes a huge unsigned number.
      if (!valid(wParam)) return w->curSel = -1, CB_ERR;
      return w->curSel = int(wParam);
    case CB_GETITEMDATA: return valid(wParam) ? items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid(wParam)) return CB_ERR;
      items[wParam].data = lParam;
      return 0;
    default: return DefWindowProcA(w, msg, wParam, lParam);
  }
}

LRESULT dialogProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A nonzero answer from the dialog procedure ends the message as TRUE; its actual value is not
  // passed on.
  if (w->dlgProc && w->dlgProc(w, msg, wParam, lParam)) return TRUE;
  return DefWindowProcA(w, msg, wParam, lParam);
}

LRESULT plainProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(w, msg, wParam, lParam); }

}  // namespace

WNDPROC hostClassProc(const char* windowClass) {
  if (!windowClass) return plainProc;
  // The system's class names ignore case ("BUTTON" is "Button").
  if (!strcasecmp(windowClass, WC_BUTTON)) return buttonProc;
  if (!std::strcmp(windowClass, "CustButton")) return custButtonProc;
  if (!std::strcmp(windowClass, WC_COMBOBOX)) return comboProc;
  if (!std::strcmp(windowClass, WC_DIALOG)) return dialogProc;
  // Static, Edit, CustEdit, SpinnerControl and ColorSwatch keep
  // their state in the window; the user's actions below notify the parent.
  return plainProc;
}

void ISpinnerControl::SetValue(float v, BOOL notify) {
  // Clamped before it is stored, so the edit text and the parent both see the limited value.
  if (w->limited) v = std::clamp(v, w->lowLimit, w->highLimit);
  w->value = v;
  if (IsWindow(w->linkedEdit)) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    w->linkedEdit->text = text;
  }
  if (notify) notifyParent(w, CC_SPINNER_CHANGE, 0);
}

// Needs lo <= hi, which std::clamp requires here and in each later SetValue.
void ISpinnerControl::SetLimits(float lo, float hi, BOOL limitCurrent) {
  w->limited = true, w->lowLimit = lo, w->highLimit = hi;
  if (limitCurrent) w->value = std::clamp(w->value, lo, hi);
}

void ISpinnerControl::LinkToEdit(HWND edit, int) {
  if (!IsWindow(edit)) return;
  w->linkedEdit = edit;
  // The way back from the field to its spinner, which hostTypeText follows.
  SetPropA(edit, "host.linkedSpinner", reinterpret_cast<LONG_PTR>(w));
  SetValue(w->value, FALSE);
}

void IColorSwatch::SetColor(const AColor& c, BOOL notify) {
  w->color = c;
  if (notify) notifyParent(w, CC_COLOR_CHANGE, 0);
}

ISpinnerControl* GetISpinner(HWND w) { return is(w, "SpinnerControl") ? new ISpinnerControl(w) : nullptr; }
IColorSwatch* GetIColorSwatch(HWND w) { return is(w, "ColorSwatch") ? new IColorSwatch(w) : nullptr; }
IColorSwatch* GetIColorSwatch(HWND w, COLORREF c, const char* name) {
  if (!is(w, "ColorSwatch")) return nullptr;
  // Written straight to the window, so the parent gets no message.
  w->color = AColor(Color(c));
  if (name) w->text = name;  // the title of its colour picker
  return new IColorSwatch(w);
}
ICustEdit* GetICustEdit(HWND w) { return is(w, "CustEdit") ? new ICustEdit(w) : nullptr; }
ICustButton* GetICustButton(HWND w) { return is(w, "CustButton") ? new ICustButton(w) : nullptr; }
void ReleaseISpinner(ISpinnerControl* c) { delete c; }
void ReleaseIColorSwatch(IColorSwatch* c) { delete c; }
void ReleaseICustEdit(ICustEdit* c) { delete c; }
void ReleaseICustButton(ICustButton* c) { delete c; }

// With limits 0 to 10, a value of 12 is stored as 10, a linked field shows "10", and then the
// parent hears of the change.
bool hostSpin(HWND w, float value) {
  if (!is(w, "SpinnerControl") || !w->enabled || !IsWindowVisible(w)) return false;
  ISpinnerControl(w).SetValue(value, TRUE);
  return true;
}

bool hostChooseItem(HWND w, int index) {
  if (!is(w, WC_COMBOBOX) || !w->enabled || !IsWindowVisible(w) || index < 0 || size_t(index) >= w->items.size()) return false;
  w->curSel = index;
  notifyParent(w, WM_COMMAND, CBN_SELCHANGE);
  return true;
}

bool hostTypeText(HWND w, const char* text) {
  if (!(is(w, "CustEdit") || is(w, WC_EDIT)) || !w->enabled || !IsWindowVisible(w)) return false;
  w->text = text ? text : "";
  notifyParent(w, WM_CUSTEDIT_ENTER, 0);
  auto* spinner = reinterpret_cast<HWND>(GetPropA(w, "host.linkedSpinner"));
  // The property alone is not enough: the spinner may be gone or linked to another field by now.
  if (is(spinner, "SpinnerControl") && spinner->linkedEdit == w) {
    char* end = nullptr;
    const float v = std::strtof(w->text.c_str(), &end);
    // Text that does not start with a number leaves the spinner alone, while "12abc" counts as 12.
    // SetValue then rewrites the field with the limited number.
    if (end != w->text.c_str()) ISpinnerControl(spinner).SetValue(v, TRUE);
  }
  return true;
}

bool hostPickColor(HWND w, const AColor& c) {
  if (!is(w, "ColorSwatch") || !w->enabled || !IsWindowVisible(w)) return false;
  IColorSwatch(w).SetColor(c, TRUE);
  return true;
}
