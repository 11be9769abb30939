/*
 * Keeps the range and thumb in fields of the window itself; each call first checks with isBar and
 * leaves other windows untouched.
 */
#include "platform/host/sdk/ScrollBar.h"

#include <algorithm>

namespace {

bool isBar(HWND w, int which) { return IsWindow(w) && which == SB_CTL && w->windowClass == WC_SCROLLBAR; }

}  // namespace

BOOL SetScrollRange(HWND bar, int which, int lo, int hi, BOOL) {
  if (!isBar(bar, which)) return FALSE;
  // A reversed range collapses to lo (10 and 3 give 10 to 10), which keeps the bounds of the clamp
  // below in order.
  bar->scrollMin = lo, bar->scrollMax = std::max(lo, hi);
  // A thumb at 50 moves to 20 when the range becomes 0 to 20.
  bar->scrollPos = std::clamp(bar->scrollPos, bar->scrollMin, bar->scrollMax);
  return TRUE;
}

BOOL GetScrollRange(HWND bar, int which, int* lo, int* hi) {
  if (!isBar(bar, which)) return FALSE;
  if (lo) *lo = bar->scrollMin;
  if (hi) *hi = bar->scrollMax;
  return TRUE;
}

int SetScrollPos(HWND bar, int which, int pos, BOOL) {
  if (!isBar(bar, which)) return 0;
  const int was = bar->scrollPos;
  bar->scrollPos = std::clamp(pos, bar->scrollMin, bar->scrollMax);
  return was;
}

int GetScrollPos(HWND bar, int which) { return isBar(bar, which) ? bar->scrollPos : 0; }

bool hostScroll(HWND bar, unsigned code, int pos) {
  if (!isBar(bar, SB_CTL) || !bar->enabled || !IsWindowVisible(bar)) return false;
  SendMessageA(bar->parent, WM_VSCROLL, MAKEWPARAM(code, unsigned(pos)), reinterpret_cast<LPARAM>(bar));
  return true;
}
