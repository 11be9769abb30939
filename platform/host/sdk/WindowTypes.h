// The window system's vocabulary as host libraries use it: handles, message
// and notification numbers, window, control and dialog styles, and the
// word-packing helpers. The window system itself is the host stand-in's own
// headless window tree (HostWindow.h); nothing here reaches a screen.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <cstdint>

struct HostWindow;
using HWND = HostWindow*;
using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using INT_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
  int x = 0, y = 0;
};

constexpr unsigned LOWORD(uintptr_t v) { return unsigned(v & 0xFFFF); }
constexpr unsigned HIWORD(uintptr_t v) { return unsigned((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) { return WPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(uint32_t((unsigned(lo) & 0xFFFF) | ((unsigned(hi) & 0xFFFF) << 16))); }
// The signed coordinates of a packed position.
constexpr int GET_X_LPARAM(uintptr_t v) { return int(int16_t(v & 0xFFFF)); }
constexpr int GET_Y_LPARAM(uintptr_t v) { return int(int16_t((v >> 16) & 0xFFFF)); }

// Messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_USER = 0x0400;
// Notifications of the host's custom controls to their parent: wParam holds
// the control id (low word), lParam the control's window.
constexpr UINT CC_SPINNER_CHANGE = WM_USER + 0x600;
constexpr UINT CC_COLOR_CHANGE = WM_USER + 0x603;
constexpr UINT WM_CUSTEDIT_ENTER = WM_USER + 0x2AD;

// WM_COMMAND notification codes (high word of wParam).
constexpr unsigned BN_CLICKED = 0;
constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned BN_BUTTONDOWN = 8173;  // the host's custom button
constexpr unsigned BN_BUTTONUP = 8174;

// Combo box and button messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_ERR = -1;

// Window and dialog styles.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;

// Window data slots (GetWindowLongPtrA / SetWindowLongPtrA).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;

// Window classes of the standard controls; the host's custom controls are
// named by their own classes ("CustEdit", "SpinnerControl", ...).
constexpr const char* WC_STATIC = "Static";
constexpr const char* WC_BUTTON = "Button";
constexpr const char* WC_EDIT = "Edit";
constexpr const char* WC_COMBOBOX = "ComboBox";
constexpr const char* WC_LISTBOX = "ListBox";
constexpr const char* WC_DIALOG = "#32770";

// Message boxes.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Menus.
constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_RETURNCMD = 0x100;

// Save-file dialog options.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_ENABLESIZING = 0x800000;

// Shell show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Exports of the host's user-interface library (libtesk_hostui.so).
#define HOSTUI_API __attribute__((visibility("default")))
