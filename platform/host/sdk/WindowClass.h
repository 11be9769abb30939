// Window classes of the headless window tree: a library registers a class
// by name with its window procedure, styles, module instance, cursor and
// background; CreateWindowExA then makes windows of it with their procedure
// and sends WM_NCCREATE and WM_CREATE with the creation structure (the
// creation parameter in lpCreateParams). Class names compare without case,
// as the system's do, and are process-wide: a second registration of a name
// fails. The tree's own controls (CustomControls.h) need no registration.
// UI thread only.
#pragma once
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/WindowTypes.h"

struct HostMenu;
using HMENU = HostMenu*;
struct HostCursor;
using HCURSOR = HostCursor*;
struct HostBrush;
using HBRUSH = HostBrush*;
using ATOM = unsigned short;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

struct WNDCLASSA {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0, cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  void* hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

struct CREATESTRUCTA {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;
  HWND hwndParent = nullptr;
  int cy = 0, cx = 0, y = 0, x = 0;
  DWORD style = 0;
  const char* lpszName = nullptr;
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// The class's atom (non-zero), or 0 when the name is missing or taken.
HOSTUI_API ATOM RegisterClassA(const WNDCLASSA* wc);
HOSTUI_API BOOL UnregisterClassA(const char* name, HINSTANCE instance);
HOSTUI_API BOOL GetClassInfoA(HINSTANCE instance, const char* name, WNDCLASSA* out);
// The window's class name cut to size - 1 characters; its length.
HOSTUI_API int GetClassNameA(HWND w, char* buffer, int size);

// The stand-in's own: the registered class of that name, or null.
HOSTUI_API const WNDCLASSA* hostFindWindowClass(const char* name);
// How many classes of that name are registered (0 or 1).
HOSTUI_API int hostWindowClassCount(const char* name);

// Cursors: LoadCursorA(nullptr, IDC_...) answers the system cursor,
// SetCursor makes it current (the previous one answered).
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_SIZEWE = MAKEINTRESOURCEA(32644);
HOSTUI_API HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HOSTUI_API HCURSOR SetCursor(HCURSOR cursor);
// The stand-in's own: the system cursor's number (32512, ...) of the current cursor, 0 for none.
HOSTUI_API int hostCurrentCursor();

// Window styles of framed and pop-up windows, and the style slots.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr int GWL_ID = -12;  // the control id
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
