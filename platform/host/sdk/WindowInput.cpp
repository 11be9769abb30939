/*
 * Feeds message loops and keeps the input state they depend on. A loop draws first on posted
 * messages, then on queued user input, which is turned into window messages one input at a time,
 * and last on the quit flag. Mouse, key and timer calls bypass that queue and send straight to the
 * window procedure, so handlers run before those calls return. Handlers may destroy windows or
 * change focus and timers, which is why the code tests handles and state again after sending.
 */
#include "platform/host/sdk/WindowInput.h"

#include "platform/host/sdk/HostWindow.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace {

struct Timer {
  HWND w;
  uintptr_t id;
};
struct UserInput {
  HostUserInputKind kind;
  int value;
  std::string text;
};

// Either handle may outlive its window, so it is tested with IsWindow before use;
// hostInputWindowGone clears it on destruction.
HWND focus = nullptr, capture = nullptr;
bool quitPosted = false;
std::set<int> keysDown;
std::vector<Timer> timers;
std::deque<UserInput> userInput;
std::deque<MSG> expanded;  // messages a user input turned into, delivered before the next input
// The message carries a bare pointer into this string, so it must stay unchanged until the message
// is handled; the next text input to be expanded overwrites it.
std::string typedText;     // the text of the WM_SETTEXT being delivered

bool inside(HWND w, HWND filter) {
  // The window itself counts as inside, and a null window is inside nothing.
  for (HWND v = w; v; v = GetParent(v))
    if (v == filter) return true;
  return false;
}
HWND topLevel(HWND w) {
  while (GetParent(w)) w = GetParent(w);
  return w;
}
// A control with that id anywhere under `w`.
HWND findControl(HWND w, int id) {
  if (!IsWindow(w)) return nullptr;
  // Depth first: a child's whole subtree is searched before its next sibling, so with duplicate
  // ids the first in that order wins.
  for (HWND c : w->children) {
    if (c->id == id) return c;
    if (HWND d = findControl(c, id)) return d;
  }
  return nullptr;
}

// Turns the next user input into messages; false when there is none left.
bool expandUserInput() {
  // An input that yields no message, for lack of a focus window or a matching control, is dropped
  // and the loop moves on to the next one.
  while (expanded.empty() && !userInput.empty()) {
    UserInput in = userInput.front();
    userInput.pop_front();
    // The target is the focus at the time of expansion, not of queueing, so handling one input can
    // redirect those after it.
    HWND f = IsWindow(focus) ? focus : nullptr;
    switch (in.kind) {
      case HostUserInputKind::key:
        if (f) expanded.push_back({f, WM_KEYDOWN, WPARAM(in.value), 1, 0, {}});
        break;
      case HostUserInputKind::text:
        if (f) {
          typedText = in.text;
          expanded.push_back({f, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typedText.c_str()), 0, {}});
        }
        break;
      case HostUserInputKind::press:
        if (HWND c = f ? findControl(topLevel(f), in.value) : nullptr) {
          // The press lands in the control's middle: a control of 80 x 20 is hit at (40, 10).
          expanded.push_back({c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c->cx / 2, c->cy / 2), 0, {}});
          expanded.push_back({c, WM_LBUTTONUP, 0, MAKELPARAM(c->cx / 2, c->cy / 2), 0, {}});
        }
        break;
      case HostUserInputKind::close:
        if (f) expanded.push_back({topLevel(f), WM_CLOSE, 0, 0, 0, {}});
        break;
    }
  }
  return !expanded.empty();
}

bool nextMessage(MSG* msg, HWND filter, bool remove) {
  // Posted messages go first, so whatever a handler posts is delivered before the user's next
  // input.
  if (hostTakePostedMessage(filter, msg->hwnd, msg->message, msg->wParam, msg->lParam, remove)) return true;
  // Only the front message is held against the filter, which keeps the input in order.
  if (expandUserInput() && (!filter || inside(expanded.front().hwnd, filter))) {
    *msg = expanded.front();
    if (remove) expanded.pop_front();
    return true;
  }
  return false;
}

}  // namespace

BOOL GetMessageA(MSG* msg, HWND filter, UINT, UINT) {
  if (!msg) return FALSE;
  // A WM_QUIT found in the queue ends the loop just as an empty queue does.
  if (nextMessage(msg, filter, true)) return msg->message != WM_QUIT;
  // Nothing will come: the loop ends as if the application were quitting.
  quitPosted = false;
  *msg = MSG{nullptr, WM_QUIT, 0, 0, 0, {}};
  return FALSE;
}

BOOL PeekMessageA(MSG* msg, HWND filter, UINT, UINT, UINT remove) {
  if (!msg) return FALSE;
  if (nextMessage(msg, filter, remove & PM_REMOVE)) return TRUE;
  // The quit flag is looked at only when no message is left, and a peek without PM_REMOVE leaves
  // it set.
  if (quitPosted) {
    if (remove & PM_REMOVE) quitPosted = false;
    *msg = MSG{nullptr, WM_QUIT, 0, 0, 0, {}};
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) { return msg ? SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0; }

void PostQuitMessage(int) { quitPosted = true; }

BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
  if (!msg || !IsWindow(dialog) || !inside(msg->hwnd, dialog)) return FALSE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == WPARAM(VK_RETURN) || msg->wParam == WPARAM(VK_ESCAPE))) {
    // Enter and Escape are used up here, so the focused control does not see the key press.
    const int id = msg->wParam == WPARAM(VK_RETURN) ? IDOK : IDCANCEL;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(unsigned(id), BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    return TRUE;
  }
  DispatchMessageA(msg);
  return TRUE;
}

HWND SetFocus(HWND w) {
  HWND old = IsWindow(focus) ? focus : nullptr;
  if (w && !IsWindow(w)) return nullptr;
  if (old == w) return old;
  // Focus changes before either message goes out, so a WM_KILLFOCUS handler calling GetFocus
  // already sees the new window.
  focus = w;
  if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
  // The handler of WM_KILLFOCUS may have moved the focus on; then this window is not told that it
  // has it.
  if (w && focus == w) SendMessageA(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return IsWindow(focus) ? focus : nullptr; }

HWND SetCapture(HWND w) {
  HWND old = GetCapture();
  capture = IsWindow(w) ? w : nullptr;
  return old;
}

BOOL ReleaseCapture() {
  capture = nullptr;
  return TRUE;
}

HWND GetCapture() { return IsWindow(capture) ? capture : nullptr; }

short GetKeyState(int vk) { return keysDown.count(vk) ? short(-128) : short(0); }
short GetAsyncKeyState(int vk) { return GetKeyState(vk); }

void hostSetKeyDown(int vk, bool down) {
  if (down) keysDown.insert(vk);
  else keysDown.erase(vk);
}

uintptr_t SetTimer(HWND w, uintptr_t id, UINT, TIMERPROC) {
  if (!IsWindow(w)) return 0;
  // Setting a running timer again adds no second entry and keeps its place in the firing order.
  if (!hostTimerRunning(w, id)) timers.push_back({w, id});
  return id;
}

BOOL KillTimer(HWND w, uintptr_t id) {
  const size_t before = timers.size();
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.w == w && t.id == id; }),
               timers.end());
  return timers.size() < before;
}

bool hostTimerRunning(HWND w, uintptr_t id) {
  return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.w == w && t.id == id; });
}

int hostFireTimers() {
  // Works on a copy, since handlers may set or kill timers. One killed by an earlier handler is
  // skipped, and one newly set waits for the next call.
  const std::vector<Timer> now = timers;
  int n = 0;
  for (const Timer& t : now)
    if (hostTimerRunning(t.w, t.id)) SendMessageA(t.w, WM_TIMER, t.id, 0), n++;
  return n;
}

void hostMouseEvent(HWND w, UINT msg, int x, int y, unsigned keys, int wheel) {
  if (!IsWindow(w) || !IsWindowEnabled(w) || !IsWindowVisible(w)) return;
  const POINT o = hostScreenOrigin(w);
  const int sx = o.x + x, sy = o.y + y;
  hostSetMessagePos(sx, sy);
  // The button state is updated before the test for points outside the window, so a release out
  // there still lets the button go.
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: hostSetKeyDown(VK_LBUTTON, true); break;
    case WM_RBUTTONDOWN: hostSetKeyDown(VK_RBUTTON, true); break;
    case WM_MBUTTONDOWN: hostSetKeyDown(VK_MBUTTON, true); break;
    case WM_LBUTTONUP: hostSetKeyDown(VK_LBUTTON, false); break;
    case WM_RBUTTONUP: hostSetKeyDown(VK_RBUTTON, false); break;
    case WM_MBUTTONUP: hostSetKeyDown(VK_MBUTTON, false); break;
    default: break;
  }
  // The caller's button flags are replaced by the tracked state, while Shift and Control pass
  // through. A WM_LBUTTONUP therefore arrives without MK_LBUTTON.
  keys &= ~(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (msg == WM_MOUSEWHEEL) {
    // The signed delta is packed as 16 bits: -120 travels as 0xFF88 in the high word.
    SendMessageA(w, msg, MAKEWPARAM(keys, unsigned(uint16_t(int16_t(wheel)))), MAKELPARAM(sx, sy));
    return;
  }
  // While a window holds the capture, the mouse reaches it wherever it is;
  // else a point outside the window is another window's.
  if (!GetCapture() && (x < 0 || y < 0 || x >= w->cx || y >= w->cy)) return;
  HWND to = GetCapture() ? GetCapture() : w;
  // The point is converted to the receiver's coordinates: (5, 5) in a window at (100, 50) reaches
  // a capturing window at (90, 40) as (15, 15).
  const POINT c = hostScreenOrigin(to);
  SendMessageA(to, msg, keys, MAKELPARAM(sx - c.x, sy - c.y));
}

void hostKeyEvent(HWND w, int vk) {
  if (!IsWindow(w)) return;
  SendMessageA(w, WM_KEYDOWN, WPARAM(vk), 1);
  // Each handler may destroy the window, hence the repeated test. Key 0x41 sends all three
  // messages, VK_RETURN no WM_CHAR.
  if (IsWindow(w) && vk >= 0x20 && vk < 0x7F) SendMessageA(w, WM_CHAR, WPARAM(vk), 1);
  if (IsWindow(w)) SendMessageA(w, WM_KEYUP, WPARAM(vk), 1);
}

void hostQueueUserInput(HostUserInputKind kind, int value, const std::string& text) {
  userInput.push_back({kind, value, text});
}
// The count can rise without new input: a press counts as one until expanded, then as two
// messages.
size_t hostQueuedUserInput() { return userInput.size() + expanded.size(); }
void hostClearUserInput() { userInput.clear(), expanded.clear(); }

void hostInputWindowGone(HWND w) {
  if (focus == w) focus = nullptr;
  if (capture == w) capture = nullptr;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.w == w; }), timers.end());
  // Messages already expanded for the window are dropped too; inputs still unexpanded name no
  // window and stay.
  expanded.erase(std::remove_if(expanded.begin(), expanded.end(), [&](const MSG& m) { return m.hwnd == w; }),
                 expanded.end());
}
