// The window system's scroll bar control ("ScrollBar"): a range and a thumb
// position that its owner sets; a user's scroll (hostScroll) only tells the
// parent (WM_VSCROLL with the scroll code in the low word of wParam, the
// thumb position in the high word, the bar as lParam) and the parent moves
// the thumb, as on the host. UI thread only.
#pragma once
#include "platform/host/sdk/HostWindow.h"

constexpr const char* WC_SCROLLBAR = "ScrollBar";
constexpr DWORD SBS_VERT = 0x0001;
// The scroll bar a Set/GetScroll call addresses: the control itself.
constexpr int SB_CTL = 2;

// Scroll codes.
constexpr unsigned SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4,
                   SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;

// For a scroll bar control and SB_CTL; the position is kept inside the
// range. SetScrollPos answers the previous position, 0 for another window.
HOSTUI_API BOOL SetScrollRange(HWND bar, int which, int lo, int hi, BOOL redraw);
HOSTUI_API BOOL GetScrollRange(HWND bar, int which, int* lo, int* hi);
HOSTUI_API int SetScrollPos(HWND bar, int which, int pos, BOOL redraw);
HOSTUI_API int GetScrollPos(HWND bar, int which);

// A user's scroll of the bar by `code` (the thumb dragged to `pos` for the
// thumb codes): false when the window is no scroll bar, is disabled or hidden.
HOSTUI_API bool hostScroll(HWND bar, unsigned code, int pos);
