// Input of the headless window tree: the thread's message queue (posted
// messages, then a user's queued input; timers fire only when the stand-in's
// hostFireTimers says so, as no clock runs here), the keyboard
// focus, the mouse capture, the keyboard and button state, timers, and a
// user's mouse and key actions on a window at a client point. A modal loop
// runs on GetMessageA; with nothing queued it gets WM_QUIT, since no user
// will act on a headless host. UI thread only.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <string>

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;

// Key flags of mouse messages (low word of wParam).
constexpr unsigned MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10;
// Virtual keys.
constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_TAB = 0x09, VK_RETURN = 0x0D,
              VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_DELETE = 0x2E;
constexpr int WHEEL_DELTA = 120;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr unsigned HTCLIENT = 1;
constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1;

// The header of WM_NOTIFY's record.
struct NMHDR {
  HWND hwndFrom = nullptr;
  uintptr_t idFrom = 0;
  UINT code = 0;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

// The next message (of `filter` and its children when given); FALSE for WM_QUIT.
HOSTUI_API BOOL GetMessageA(MSG* msg, HWND filter, UINT first, UINT last);
HOSTUI_API BOOL PeekMessageA(MSG* msg, HWND filter, UINT first, UINT last, UINT remove);
HOSTUI_API BOOL TranslateMessage(const MSG* msg);
HOSTUI_API LRESULT DispatchMessageA(const MSG* msg);
HOSTUI_API void PostQuitMessage(int code);
// A message for `dialog` or one of its children, handled as a dialog does:
// Enter sends WM_COMMAND IDOK and Escape WM_COMMAND IDCANCEL to the dialog,
// anything else is dispatched; FALSE (untouched) for other windows.
HOSTUI_API BOOL IsDialogMessageA(HWND dialog, MSG* msg);

HOSTUI_API HWND SetFocus(HWND w);
HOSTUI_API HWND GetFocus();
HOSTUI_API HWND SetCapture(HWND w);
HOSTUI_API BOOL ReleaseCapture();
HOSTUI_API HWND GetCapture();
// Negative while the key (or mouse button) is down.
HOSTUI_API short GetKeyState(int vk);
HOSTUI_API short GetAsyncKeyState(int vk);
using TIMERPROC = void (*)(HWND, UINT, uintptr_t, DWORD);
HOSTUI_API uintptr_t SetTimer(HWND w, uintptr_t id, UINT elapse, TIMERPROC proc);
HOSTUI_API BOOL KillTimer(HWND w, uintptr_t id);

// The stand-in's own. A key or button held down (or let go) by the user.
HOSTUI_API void hostSetKeyDown(int vk, bool down);
// Every live timer's WM_TIMER sent once, in the order they were set; how many.
HOSTUI_API int hostFireTimers();
HOSTUI_API bool hostTimerRunning(HWND w, uintptr_t id);
// A user's mouse message at client point (x, y) of `w`: the button state
// follows the message, the message position is set, and the wheel's point
// is in screen coordinates as the system sends it. `keys` are MK_* flags,
// `wheel` the signed wheel delta. Nothing happens for a disabled or hidden
// window, nor (but for the wheel, which goes to the window wherever the
// mouse is) for a point outside it unless a window holds the capture, which
// then gets the message.
HOSTUI_API void hostMouseEvent(HWND w, UINT msg, int x, int y, unsigned keys, int wheel = 0);
// A user's key pressed on `w` (WM_KEYDOWN, then WM_CHAR for a character, WM_KEYUP).
HOSTUI_API void hostKeyEvent(HWND w, int vk);

// A user's input queued for the next message loop, delivered when the
// posted messages are done: a key pressed on the focus window, a text typed
// into it (replacing its text), a press of the control with that id in the
// focus window's top-level window, or the top-level window closed.
enum class HostUserInputKind { key, text, press, close };
HOSTUI_API void hostQueueUserInput(HostUserInputKind kind, int value = 0, const std::string& text = {});
HOSTUI_API size_t hostQueuedUserInput();
HOSTUI_API void hostClearUserInput();

// Called by DestroyWindow: the window's focus, capture and timers go.
HOSTUI_API void hostInputWindowGone(HWND w);
