/*
 * Turns raw mouse, key and menu messages into selection changes and parent notifications. A left
 * press hit-tests the point, makes it current and records in mpFlags whether a band or a point
 * drag has begun; the move and release handlers act on those flags, so a release without its press
 * changes no selection. PreTranslate keeps a third state there, the Alt zoom, and takes over
 * messages while it lasts. The mark size travels apart from this: read from the registry on
 * creation, edited through the menu, clamped, then written back.
 */
#include "host/textures/softbox/MultiPoint.h"

#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int markSizeCapacity = 64;
// A named constant because Resize takes the fill value by address.
const int zero = MultiPoint::unselected;

bool withCtrl(unsigned keys) { return (keys & MK_CONTROL) != 0; }
bool altDown() { return GetKeyState(VK_MENU) < 0; }

// An unsigned decimal number, blanks around it allowed; above any DWORD it is just large.
bool readUnsigned(const char* text, unsigned long long& value) {
  while (*text == ' ' || *text == '\t') text++;
  // Asking for a digit first rejects an empty text and also a sign: strtoull would accept "-1" and
  // wrap it to a huge number.
  if (*text < '0' || *text > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  if (errno == ERANGE) value = ~0ull;
  while (*end == ' ' || *end == '\t') end++;
  // Anything left after the trailing blanks makes the text invalid: "12 " passes, "12px" does not.
  return *end == 0;
}

}  // namespace

std::string MultiPoint::registryKey(const char* className) {
  return std::string("software\\quarnsoft\\MP\\") + (className ? className : "");
}

// SendMessageA returns only after the parent has handled the record, so rec can live on the stack
// and its value can be read back. Without a window or a parent the value comes back unchanged.
int64_t MultiPoint::Notify(int code, int64_t value) {
  HWND parent = window ? GetParent(window) : nullptr;
  if (!parent) return value;
  NotifyRecord rec;
  rec.hdr.hwndFrom = window;
  rec.hdr.idFrom = uintptr_t(GetDlgCtrlID(window));
  rec.hdr.code = UINT(code);
  rec.value = value;
  SendMessageA(parent, WM_NOTIFY, WPARAM(rec.hdr.idFrom), reinterpret_cast<LPARAM>(&rec));
  return rec.value;
}

// The parent is told before the member changes: a handler that reads current during nCurrent still
// sees the old index, and gets the new one in the record.
void MultiPoint::setCurrent(int i) {
  if (i == current) return;
  Notify(nCurrent, i);
  current = i;
}

void MultiPoint::OnCreate(CREATESTRUCTA*) { ReadMarkSize(); }

void MultiPoint::ReadMarkSize() {
  // The default goes in first, so a missing key, a wrong type or a wrong size all leave it
  // standing.
  markSize = defaultMarkSize;
  char name[classNameSize] = "";
  if (window) GetClassNameA(window, name, classNameSize);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, registryKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, registryValue, nullptr, &type, reinterpret_cast<unsigned char*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    markSize = value > maxMarkSize ? maxMarkSize : value;
  RegCloseKey(key);
}

void MultiPoint::writeMarkSize() {
  char name[classNameSize] = "";
  if (window) GetClassNameA(window, name, classNameSize);
  const std::string path = registryKey(name);
  HKEY key = nullptr;
  // RegSetValueExA copies raw bytes, so the size is held in a DWORD that matches REG_DWORD
  // exactly.
  const DWORD value = markSize;
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExA(key, registryValue, 0, REG_DWORD, reinterpret_cast<const unsigned char*>(&value), sizeof value);
    RegCloseKey(key);
  }
  // Covers both failures, creating the key and setting the value. markSize itself is not rolled
  // back.
  if (status != ERROR_SUCCESS) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: the registry refused \"%s\" (error %ld); mark size %u holds for this window\n",
                  name, registryValue, long(status), markSize);
    OutputDebugStringA(line);
  }
}

// Cancelling or typing something invalid changes nothing. A number is clamped, stored and drawn:
// "250" becomes 100, and "0" is accepted as it is.
void MultiPoint::editMarkSize() {
  char text[markSizeCapacity];
  std::snprintf(text, sizeof text, "%u", markSize);
  if (!Input("Mark size", text, markSizeCapacity, window)) return;
  unsigned long long value = 0;
  if (!readUnsigned(text, value)) {
    MessageBoxA(nullptr, "Invalid input", nullptr, MB_OK);
    return;
  }
  // The comparison is made in 64 bits before narrowing; 4294967297 cast first would turn into 1
  // and slip under the limit.
  markSize = value > maxMarkSize ? maxMarkSize : unsigned(value);
  writeMarkSize();
  Invalidate();
}

// Three outcomes: a press on empty space starts a band, a plain press on a point starts a drag,
// and a Ctrl press on a point only toggles it.
void MultiPoint::OnLButtonDown(Point p, unsigned keys) {
  const int d = HitTest(p);
  const int was = current;
  setCurrent(d);
  if (window) SetCapture(window);
  // The number of points may have changed since the last message, so the table is fitted to it
  // before any index from HitTest is used.
  selection.Resize(PointCount(), &zero);
  Invalidate();
  if (d < 0) {
    anchor = p;
    mpFlags |= rubberBand;
    if (!withCtrl(keys))
      for (int i = 0; i < selection.Count(); i++) selection[i] = unselected;
    return;
  }
  if (!withCtrl(keys)) {
    // Pressing a point that is already selected keeps the whole selection, so several points can
    // stay selected through a drag.
    if (!selectedAt(d)) {
      for (int i = 0; i < selection.Count(); i++) selection[i] = unselected;
      selection[d] = selected;
    }
    mpFlags |= pointDrag;
    Notify(nBeginEdit, d);
    const Point k = KeyPosition(d);
    // The anchor is the key's position minus the mouse's. A key at (50, 40) pressed at (47, 42)
    // gives (3, -2); adding that to a later mouse position keeps the key from jumping to the
    // cursor.
    anchor = Point{k.x - p.x, k.y - p.y};
    if (d != was) Invalidate();
    return;
  }
  selection[d] = selection[d] != unselected ? unselected : selected;
  // A point just switched off by Ctrl must not remain current, so the parent gets a second
  // nCurrent, with -1.
  if (selection[d] == unselected) setCurrent(-1);
}

void MultiPoint::OnMouseMove(Point p, unsigned) {
  if (!(mpFlags & rubberBand)) return;
  selection.Resize(PointCount(), &zero);
  const int xl = std::min(anchor.x, p.x), xh = std::max(anchor.x, p.x);
  const int yl = std::min(anchor.y, p.y), yh = std::max(anchor.y, p.y);
  for (int i = 0; i < selection.Count(); i++) {
    const Point k = KeyPosition(i);
    // The band is half open: from 10 to 20 it takes 10 up to 19, and a band of zero width or
    // height takes nothing.
    const bool in = k.x >= xl && k.x < xh && k.y >= yl && k.y < yh;
    // Only unselected points enter the band state and only those leave it, so points selected
    // before a Ctrl band keep their state as the band passes over them.
    if (in && selection[i] == unselected) selection[i] = inBand;
    if (!in && selection[i] == inBand) selection[i] = unselected;
  }
  Invalidate();
}

void MultiPoint::OnLButtonUp(Point, unsigned) {
  if (mpFlags & rubberBand) {
    mpFlags &= uint8_t(~rubberBand);
    for (int i = 0; i < selection.Count(); i++)
      if (selection[i] == inBand) selection[i] = selected;
    Invalidate();
  }
  if (mpFlags & pointDrag) {
    // The flag is cleared before the parent is called, so the drag is already over if the handler
    // causes further messages.
    mpFlags &= uint8_t(~pointDrag);
    Notify(nEndEdit, current);
  }
  ReleaseCapture();
}

void MultiPoint::OnRButtonDown(Point p, unsigned) {
  const int d = HitTest(p);
  const bool changed = d != current;
  setCurrent(d);
  menuPoint = p;
  HMENU menu = CreatePopupMenu();
  // Depends on setCurrent having run: Delete and Edit are grey when the click missed every point.
  const UINT onPoint = current < 0 ? MF_GRAYED : MF_ENABLED;
  AppendMenuA(menu, MF_STRING, cmdRefine, "Refine");
  AppendMenuA(menu, MF_STRING | onPoint, cmdDelete, "Delete");
  AppendMenuA(menu, MF_STRING | onPoint, cmdEdit, "Edit");
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, cmdFit, "Fit");
  AppendMenuA(menu, MF_STRING, cmdClear, "Clear");
  AppendMenuA(menu, MF_STRING, cmdLoad, "Load");
  AppendMenuA(menu, MF_STRING, cmdSave, "Save");
  AppendMenuA(menu, MF_STRING, cmdMarkSize, "Mark size");
  if (changed) Invalidate();
  AddMenuItems(menu);
  POINT at;
  // With flip set, p.y counts from the bottom row, while the menu needs window coordinates: in a
  // buffer 100 high, y 10 becomes 89.
  at.x = p.x, at.y = (bufferFlags() & flip) ? bufferHeight() - 1 - p.y : p.y;
  if (window) ClientToScreen(window, &at);
  // The chosen command reaches OnCommand through the queue, after the menu is gone.
  const int command = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr);
  DestroyMenu(menu);
  // Zero means the menu was dismissed, and nothing is posted.
  if (command && window) PostMessageA(window, WM_COMMAND, WPARAM(command), 0);
}

void MultiPoint::OnCommand(int id, LPARAM) {
  if (id == cmdMarkSize) editMarkSize();
}

// A result of true means the message is used up here. While zooming, the end test comes first,
// then the timer; a new Alt press is looked at last.
bool MultiPoint::PreTranslate(UINT& msg, WPARAM& wParam, LPARAM& lParam) {
  const bool alt = altDown();
  if (mpFlags & altZoom) {
    // Releasing Alt is noticed at whatever message comes next, not only at a key message.
    const bool ends = msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || !alt;
    if (ends) {
      KillTimer(window, zoomTimer);
      ReleaseCapture();
      mpFlags &= uint8_t(~altZoom);
      // The message that ends it is consumed unless the window must still
      // hear it (its painting, its end): those pass on.
      return msg != WM_DESTROY && msg != WM_PAINT && msg != WM_NCPAINT && msg != WM_SIZE;
    }
    if (msg == WM_TIMER && wParam == zoomTimer) {
      // The buttons are polled on each tick, so holding one repeats the wheel step at the point
      // where zooming began. Left zooms with +1, right with -1, and left wins if both are down.
      if (GetKeyState(VK_LBUTTON) < 0) OnMouseWheel(menuPoint, 0, +1);
      else if (GetKeyState(VK_RBUTTON) < 0) OnMouseWheel(menuPoint, 0, -1);
      return true;
    }
  }
  if (alt && (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN)) {
    Point p{GET_X_LPARAM(uintptr_t(lParam)), GET_Y_LPARAM(uintptr_t(lParam))};
    if (pixels() && (bufferFlags() & flip)) p.y = bufferHeight() - 1 - p.y;
    menuPoint = p;
    mpFlags |= altZoom;
    SetTimer(window, zoomTimer, zoomPeriod, nullptr);
    SetCapture(window);
    return true;
  }
  return false;
}
