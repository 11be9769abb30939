/*
 * Keeps a process-wide set of live windows, a queue of posted messages and the last mouse
 * position, and works the window tree on them. Nearly every call first checks its handle against
 * the live set, so a destroyed window gives a neutral answer. Sent messages go straight to the
 * window's procedure, while posted ones wait for hostPumpMessages or hostTakePostedMessage.
 * Creation and destruction both send messages themselves, so handlers run in the middle of them.
 */
#include "platform/host/sdk/HostWindow.h"

#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/HostGdi.h"
#include "platform/host/sdk/WindowClass.h"
#include "platform/host/sdk/WindowInput.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>

namespace {

struct Posted {
  HWND w;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Holds each window from its creation until just before it is freed; membership alone makes a
// handle valid.
std::set<HWND>& liveWindows() {
  static std::set<HWND> live;
  return live;
}
std::deque<Posted>& postedQueue() {
  static std::deque<Posted> queue;
  return queue;
}
DWORD messagePos = 0;

}  // namespace

HWND CreateWindowExA(DWORD exStyle, const char* windowClass, const char* text, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, int id, HINSTANCE instance, void* param) {
  if (parent && !IsWindow(parent)) return nullptr;
  auto* w = new HostWindow;
  w->windowClass = windowClass ? windowClass : "";
  w->text = text ? text : "";
  w->style = style;
  w->exStyle = exStyle;
  w->x = x, w->y = y, w->cx = cx, w->cy = cy;
  w->id = id;
  w->parent = parent;
  w->enabled = (style & WS_DISABLED) == 0;
  // A class registered by the program takes precedence; other names get their procedure from
  // hostClassProc.
  const WNDCLASSA* registered = hostFindWindowClass(windowClass);
  w->proc = registered ? registered->lpfnWndProc : hostClassProc(w->windowClass.c_str());
  if (parent) parent->children.push_back(w);
  // Must come before the creation messages: SendMessageA drops messages to a window that is not in
  // the live set.
  liveWindows().insert(w);
  // A registered class's window hears of its creation; a refusal destroys it.
  if (registered) {
    CREATESTRUCTA cs;
    cs.lpCreateParams = param, cs.hInstance = instance, cs.hwndParent = parent;
    cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy, cs.style = style, cs.dwExStyle = exStyle;
    cs.lpszName = w->text.c_str(), cs.lpszClass = w->windowClass.c_str();
    // WM_NCCREATE refuses with 0, WM_CREATE with -1. After a refused WM_NCCREATE the second
    // message is not sent.
    if (!SendMessageA(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessageA(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
      DestroyWindow(w);
      return nullptr;
    }
  }
  return w;
}

// Looks up the pointer's value without reading through it, so the handle of a freed window can be
// asked about.
BOOL IsWindow(HWND w) { return w && liveWindows().count(w) ? TRUE : FALSE; }

// The window stays live while its WM_DESTROY handler and its children's run, so they can still
// read its text, properties and parent. Only then is it unlinked, its posted messages dropped, and
// the input and drawing sides told, before the memory goes.
BOOL DestroyWindow(HWND w) {
  if (!IsWindow(w)) return FALSE;
  SendMessageA(w, WM_DESTROY, 0, 0);
  // The children go after their parent heard of its end, as on the host.
  while (!w->children.empty()) DestroyWindow(w->children.front());
  if (w->parent) {
    auto& siblings = w->parent->children;
    // This also ends the loop above: each destroyed child takes itself out of its parent's list.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
  }
  auto& queue = postedQueue();
  queue.erase(std::remove_if(queue.begin(), queue.end(), [w](const Posted& p) { return p.w == w; }), queue.end());
  hostInputWindowGone(w);
  hostGdiWindowGone(w);
  liveWindows().erase(w);
  delete w;
  return TRUE;
}

HWND GetDlgItem(HWND parent, int id) {
  if (!IsWindow(parent)) return nullptr;
  for (HWND c : parent->children)
    if (c->id == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND w) { return IsWindow(w) ? w->id : 0; }
HWND GetParent(HWND w) { return IsWindow(w) ? w->parent : nullptr; }

LONG_PTR GetWindowLongPtrA(HWND w, int index) {
  if (!IsWindow(w)) return 0;
  if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
  if (index == GWLP_USERDATA) return w->userData;
  if (index == GWL_STYLE) return LONG_PTR(w->style);
  if (index == GWL_EXSTYLE) return LONG_PTR(w->exStyle);
  if (index == GWL_ID) return LONG_PTR(w->id);
  return 0;
}

// An index without a line here, such as GWL_ID, changes nothing and still returns the current
// value. A null procedure is ignored. A new GWL_STYLE does not touch the enabled state, which was
// taken from the style at creation.
LONG_PTR SetWindowLongPtrA(HWND w, int index, LONG_PTR value) {
  LONG_PTR old = GetWindowLongPtrA(w, index);
  if (!IsWindow(w)) return 0;
  if (index == GWLP_WNDPROC && value) w->proc = reinterpret_cast<WNDPROC>(value);
  if (index == GWLP_USERDATA) w->userData = value;
  if (index == GWL_STYLE) w->style = DWORD(value);
  if (index == GWL_EXSTYLE) w->exStyle = DWORD(value);
  return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(w, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(w)) return 0;
  // CreateWindowExA takes 0 as a refusal, so a procedure that passes this message on needs TRUE.
  // WM_CREATE can fall through to 0, which accepts.
  if (msg == WM_NCCREATE) return TRUE;
  if (msg == WM_CLOSE) return DestroyWindow(w), 0;
  if (msg == WM_SETTEXT) {
    w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
    return TRUE;
  }
  if (msg == WM_GETTEXT) {
    auto* out = reinterpret_cast<char*>(lParam);
    if (!out || wParam == 0) return 0;
    // One byte is kept for the terminator: with a size of 4, "Hello" gives "Hel" and the result 3.
    size_t n = std::min(w->text.size(), size_t(wParam) - 1);
    std::memcpy(out, w->text.data(), n);
    out[n] = 0;
    return LRESULT(n);
  }
  return 0;
}

LRESULT SendMessageA(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(w) || !w->proc) return 0;
  return w->proc(w, msg, wParam, lParam);
}

BOOL PostMessageA(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(w)) return FALSE;
  postedQueue().push_back({w, msg, wParam, lParam});
  return TRUE;
}

bool hostTakePostedMessage(HWND filter, HWND& w, UINT& msg, WPARAM& wParam, LPARAM& lParam, bool remove) {
  auto& queue = postedQueue();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    bool inside = !filter;
    // Climbs from the message's window to the root, so a message for a nested child matches a
    // filter on any of its ancestors.
    for (HWND v = it->w; v && !inside; v = v->parent) inside = v == filter;
    if (!inside) continue;
    w = it->w, msg = it->msg, wParam = it->wParam, lParam = it->lParam;
    if (remove) queue.erase(it);
    return true;
  }
  return false;
}

void hostSetMessagePos(int x, int y) { messagePos = DWORD(MAKELPARAM(x, y)); }

int hostPumpMessages() {
  int n = 0;
  while (!postedQueue().empty()) {
    Posted p = postedQueue().front();
    // Taken off before delivery, because the handler may post more or destroy windows, which edits
    // the queue. Messages posted meanwhile are delivered and counted in this same call.
    postedQueue().pop_front();
    SendMessageA(p.w, p.msg, p.wParam, p.lParam);
    n++;
  }
  return n;
}

BOOL SetPropA(HWND w, const char* name, LONG_PTR value) {
  if (!IsWindow(w) || !name) return FALSE;
  w->props[name] = value;
  return TRUE;
}

LONG_PTR GetPropA(HWND w, const char* name) {
  if (!IsWindow(w) || !name) return 0;
  auto it = w->props.find(name);
  return it == w->props.end() ? 0 : it->second;
}

LONG_PTR RemovePropA(HWND w, const char* name) {
  LONG_PTR v = GetPropA(w, name);
  if (IsWindow(w) && name) w->props.erase(name);
  return v;
}

BOOL SetWindowTextA(HWND w, const char* text) {
  // Goes through the window's procedure, so a subclass sees the change; null text becomes an empty
  // string.
  return IsWindow(w) ? BOOL(SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""))) : FALSE;
}

int GetWindowTextA(HWND w, char* buffer, int size) {
  if (size <= 0 || !buffer) return 0;
  // Leaves an empty string when the window is gone or its procedure does not answer WM_GETTEXT.
  buffer[0] = 0;
  return IsWindow(w) ? int(SendMessageA(w, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer))) : 0;
}

BOOL EnableWindow(HWND w, BOOL enable) {
  if (!IsWindow(w)) return FALSE;
  BOOL wasDisabled = !w->enabled;
  w->enabled = enable != 0;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND w) { return IsWindow(w) && w->enabled ? TRUE : FALSE; }

BOOL ShowWindow(HWND w, int command) {
  if (!IsWindow(w)) return FALSE;
  // The window's own flag only; a hidden parent does not count here, unlike in IsWindowVisible.
  const BOOL was = !w->hidden;
  w->hidden = command == SW_HIDE;
  return was;
}

// A window shows when it and every parent are not hidden.
BOOL IsWindowVisible(HWND w) {
  if (!IsWindow(w)) return FALSE;
  for (HWND v = w; v; v = v->parent)
    if (v->hidden) return FALSE;
  return TRUE;
}

DWORD GetMessagePos() { return messagePos; }

POINT hostScreenOrigin(HWND w) {
  POINT p;
  for (HWND v = IsWindow(w) ? w : nullptr; v; v = v->parent) p.x += v->x, p.y += v->y;
  return p;
}

void hostMouseClick(HWND w, bool right, int x, int y) {
  if (!IsWindow(w) || !w->enabled || !IsWindowVisible(w)) return;
  POINT o = hostScreenOrigin(w);
  // Handlers get window coordinates in the message but screen ones from GetMessagePos: a click at
  // x 5 in a child at 10 of a root window at 100 is stored as 115.
  messagePos = DWORD(MAKELPARAM(o.x + x, o.y + y));
  LPARAM at = MAKELPARAM(x, y);
  SendMessageA(w, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, at);
  SendMessageA(w, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
}
