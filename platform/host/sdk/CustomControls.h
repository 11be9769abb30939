// The controls of the window tree: the standard static text, button (push,
// check box, radio), edit and combo box, and the host's custom controls
// "CustEdit", "CustButton", "SpinnerControl" and "ColorSwatch". Each class
// has a window procedure of its own (what a subclass gets back from
// SetWindowLongPtrA); a user's action on a control (hostSpin, hostChooseItem,
// hostTypeText, hostPickColor, or a click) changes its state and notifies the
// parent as the host's controls do (CC_SPINNER_CHANGE, CC_COLOR_CHANGE,
// WM_CUSTEDIT_ENTER, WM_COMMAND with BN_BUTTONDOWN/BN_BUTTONUP, BN_CLICKED or
// CBN_SELCHANGE). The accessors (GetISpinner, ...) read and set a control's
// state without notifying; they answer null for a window of another class.
// UI thread only.
#pragma once
#include "platform/host/sdk/HostWindow.h"

class DADMgr;

// The default window procedure of a class (DefWindowProcA for classes the
// tree does not know).
HOSTUI_API WNDPROC hostClassProc(const char* windowClass);

class HOSTUI_API ISpinnerControl {
public:
  explicit ISpinnerControl(HWND w) : w(w) {}
  float GetFVal() const { return w->value; }
  int GetIVal() const { return int(w->value < 0 ? w->value - 0.5f : w->value + 0.5f); }
  void SetValue(float v, BOOL notify);
  void SetValue(int v, BOOL notify) { SetValue(float(v), notify); }
  // The values a user can turn it to (kept inside them when `limitCurrent`).
  void SetLimits(float lo, float hi, BOOL limitCurrent = TRUE);
  void SetLimits(int lo, int hi, BOOL limitCurrent = TRUE) { SetLimits(float(lo), float(hi), limitCurrent); }
  void SetScale(float) {}
  // The edit field that shows the value; a number entered there turns the spinner.
  void LinkToEdit(HWND edit, int editType);

private:
  HWND w;
};

class HOSTUI_API IColorSwatch {
public:
  explicit IColorSwatch(HWND w) : w(w) {}
  AColor GetAColor() const { return w->color; }
  void SetColor(const AColor& c, BOOL notify);
  void SetColor(COLORREF c, BOOL notify = FALSE) { SetColor(AColor(Color(c)), notify); }
  COLORREF GetColor() const { return Color(w->color).toRGB(); }

private:
  HWND w;
};

class ICustEdit {
public:
  explicit ICustEdit(HWND w) : w(w) {}
  const char* GetText() const { return w->text.c_str(); }
  void SetText(const char* t) { w->text = t ? t : ""; }

private:
  HWND w;
};

class ICustButton {
public:
  explicit ICustButton(HWND w) : w(w) {}
  const char* GetText() const { return w->text.c_str(); }
  void SetText(const char* t) { w->text = t ? t : ""; }
  void Enable(BOOL on = TRUE) { w->enabled = on != 0; }
  // The drag-and-drop manager that takes what is dropped on the button (DADMgr.h).
  HOSTUI_API void SetDADMgr(DADMgr* mgr);

private:
  HWND w;
};

// Each Get* answers a new accessor (null for another class); Release* frees it.
HOSTUI_API ISpinnerControl* GetISpinner(HWND w);
HOSTUI_API IColorSwatch* GetIColorSwatch(HWND w);
// The swatch set to `c` (without a notification) and titled `name` (its
// colour picker's title, kept as the window's text).
HOSTUI_API IColorSwatch* GetIColorSwatch(HWND w, COLORREF c, const char* name);
HOSTUI_API ICustEdit* GetICustEdit(HWND w);
HOSTUI_API ICustButton* GetICustButton(HWND w);
HOSTUI_API void ReleaseISpinner(ISpinnerControl* c);
HOSTUI_API void ReleaseIColorSwatch(IColorSwatch* c);
HOSTUI_API void ReleaseICustEdit(ICustEdit* c);
HOSTUI_API void ReleaseICustButton(ICustButton* c);

// A user's actions: false (nothing happens) when the window is not of a
// class that takes it, is disabled or hidden, or the item does not exist. A
// spinner with limits stops at them; a number entered in a spinner's linked
// edit field turns the spinner.
HOSTUI_API bool hostSpin(HWND spinner, float value);
HOSTUI_API bool hostChooseItem(HWND combo, int index);
HOSTUI_API bool hostTypeText(HWND edit, const char* text);
HOSTUI_API bool hostPickColor(HWND swatch, const AColor& c);
