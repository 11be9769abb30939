// The host stand-in's headless window tree: windows with a class, text, id,
// dialog-unit rectangle (one unit is one screen pixel here), styles,
// children, properties and a window procedure that can be replaced
// (subclassing) and called through CallWindowProcA. Messages are delivered
// synchronously; posted ones wait in a queue until hostPumpMessages. The
// standard and custom controls are window classes of this tree
// (CustomControls.h). One tree per process (libtesk_hostui.so); the host's
// user-interface thread only.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/WindowTypes.h"

#include <map>
#include <string>
#include <vector>

struct ComboItem {
  std::string text;
  LPARAM data = 0;
};

struct HostWindow {
  std::string windowClass;
  std::string text;
  int id = 0;
  DWORD style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent
  int kind = -1;                     // the template kind it was made from, -1 otherwise
  HWND parent = nullptr;
  std::vector<HWND> children;
  WNDPROC proc = nullptr;
  DLGPROC dlgProc = nullptr;  // dialogs: the procedure the dialog class calls
  LONG_PTR userData = 0;
  std::map<std::string, LONG_PTR> props;
  bool enabled = true;
  bool hidden = false;  // ShowWindow(SW_HIDE)
  // Control state: spinner value, check state, swatch colour, combo items.
  float value = 0;
  int checked = 0;
  AColor color{0, 0, 0, 1};
  std::vector<ComboItem> items;
  int curSel = -1;
  // Scroll bar state (ScrollBar.h): range and thumb position.
  int scrollMin = 0, scrollMax = 0, scrollPos = 0;
  // Spinner set-up: limits (when `limited`) and the edit field it shows its value in.
  bool limited = false;
  float lowLimit = 0, highLimit = 0;
  HWND linkedEdit = nullptr;
};

HOSTUI_API HWND CreateWindowExA(DWORD exStyle, const char* windowClass, const char* text, DWORD style, int x, int y,
                                int cx, int cy, HWND parent, int id, HINSTANCE instance, void* param);
// Sends WM_DESTROY to the window and then, depth first, to its children,
// and frees them all.
HOSTUI_API BOOL DestroyWindow(HWND w);
HOSTUI_API BOOL IsWindow(HWND w);
HOSTUI_API HWND GetDlgItem(HWND parent, int id);
HOSTUI_API int GetDlgCtrlID(HWND w);
HOSTUI_API HWND GetParent(HWND w);
HOSTUI_API LONG_PTR GetWindowLongPtrA(HWND w, int index);
// Returns the previous value; GWLP_WNDPROC replaces the window procedure.
HOSTUI_API LONG_PTR SetWindowLongPtrA(HWND w, int index, LONG_PTR value);
HOSTUI_API LRESULT CallWindowProcA(WNDPROC proc, HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
HOSTUI_API LRESULT DefWindowProcA(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
HOSTUI_API LRESULT SendMessageA(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
HOSTUI_API BOOL PostMessageA(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
HOSTUI_API BOOL SetPropA(HWND w, const char* name, LONG_PTR value);
HOSTUI_API LONG_PTR GetPropA(HWND w, const char* name);
HOSTUI_API LONG_PTR RemovePropA(HWND w, const char* name);
HOSTUI_API BOOL SetWindowTextA(HWND w, const char* text);
HOSTUI_API int GetWindowTextA(HWND w, char* buffer, int size);
HOSTUI_API BOOL EnableWindow(HWND w, BOOL enable);
HOSTUI_API BOOL IsWindowEnabled(HWND w);
// SW_HIDE hides the window, any other command shows it; whether it was visible.
HOSTUI_API BOOL ShowWindow(HWND w, int command);
HOSTUI_API BOOL IsWindowVisible(HWND w);
// The screen position of the mouse message being delivered (x low, y high word).
HOSTUI_API DWORD GetMessagePos();

// The stand-in's own calls: the window's screen rectangle origin, the
// posted messages delivered, and a user's press and release of a mouse
// button at a position inside the window (window coordinates), which also
// sets the message position.
HOSTUI_API POINT hostScreenOrigin(HWND w);
HOSTUI_API int hostPumpMessages();
HOSTUI_API void hostMouseClick(HWND w, bool right, int x, int y);
// The first posted message for `filter` or a window inside it (any window
// when null), taken from the queue when `remove`; false when there is none.
HOSTUI_API bool hostTakePostedMessage(HWND filter, HWND& w, UINT& msg, WPARAM& wParam, LPARAM& lParam, bool remove);
// The message position (screen coordinates) of the mouse message being delivered.
HOSTUI_API void hostSetMessagePos(int x, int y);
