// The gradient control's window: painting, mouse, wheel, keys and the
// command menu over the keys of GradientControl.cpp.
#include "host/textures/softbox/GradientControl.h"

#include "platform/host/sdk/ColorDialog.h"
#include "platform/host/sdk/HostWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t white = 0xFFFFFF, black = 0, selectedFill = 0xFF00FF;
constexpr int editCapacity = 256, pathCapacity = 256, customColours = 16;
const char* const keyFormat = "x=%f R=%f G=%f B=%f";
// Pairs of label and pattern, each ended by a null; the literal's own final null adds the empty
// entry that closes the list.
const char grdFilter[] = "*.grd\0*.grd\0";

bool ctrl(unsigned keys) { return (keys & MK_CONTROL) != 0; }

// round(c 255) held in 0..255.
unsigned to255(float c) {
  const float v = std::round(c * 255.0f);
  // A NaN fails both comparisons and gives 0, so it never reaches the cast. A channel of 0.5
  // becomes round(127.5) = 128.
  return v >= 255.0f ? 255u : v > 0.0f ? unsigned(v) : 0u;
}
// Red takes the lowest byte: (1, 0.5, 0) gives 255 | 128 << 8 = 0x0080FF.
COLORREF colourRef(const float c[3]) { return to255(c[0]) | to255(c[1]) << 8 | to255(c[2]) << 16; }

}  // namespace

bool GradientControl::registerWindowClass(HINSTANCE instance) { return RegisterClass(instance, className, factory); }
CIWnd* GradientControl::factory() { return new GradientControl; }

int GradientControl::clientWidth() const {
  RECT rc;
  return window && GetClientRect(window, &rc) ? rc.right : 0;
}
int GradientControl::clientHeight() const {
  RECT rc;
  return window && GetClientRect(window, &rc) ? rc.bottom : 0;
}

int GradientControl::columnOf(float p) const {
  // Computed in double, so a key far outside a narrow range keeps its column. With a width of 200
  // and the range 0 to 1, position 0.25 lands on column 50. The limit below keeps later integer
  // sums, such as those for a key's triangle, from overflowing.
  const double x = double(clientWidth()) * (double(p) - rangeStart) / rangeWidth;
  // A degenerate range (width 0 from a file) puts every key at one far edge.
  constexpr double far = 1e7;
  return int(std::lround(std::isfinite(x) ? std::clamp(x, -far, far) : (x > 0 ? far : -far)));
}

float GradientControl::positionOf(float x) const {
  // Without a window the client width is 0; holding it at 1 avoids a division by zero.
  const int w = std::max(clientWidth(), 1);
  return x * rangeWidth / float(w) + rangeStart;
}

void GradientControl::OnNcCreate(CREATESTRUCTA*) {
  SetWindowLongPtrA(window, GWL_STYLE, GetWindowLongPtrA(window, GWL_STYLE) | LONG_PTR(WS_BORDER));
  SetWindowLongPtrA(window, GWL_EXSTYLE, GetWindowLongPtrA(window, GWL_EXSTYLE) | LONG_PTR(WS_EX_CLIENTEDGE));
}

void GradientControl::OnPaint(PAINTSTRUCT*) {
  const int w = bufferWidth(), h = bufferHeight();
  const bool disabled = !IsWindowEnabled(window);
  for (int x = 0; x < w; x++) {
    float c[TUtils::CurveSet::curveCount];
    // A column is turned into a position, then into a parameter over the key index, and the colour
    // curves are read there. A parameter of 1.5 lies halfway between keys 1 and 2.
    colours.eval(position.findParameter(positionOf(float(x))), c);
    // A disabled control has its even columns painted black, so the gradient shows through dimmed.
    FillRect(x, 0, 1, h, disabled && x % 2 == 0 ? black : colourRef(c));
  }
  if (mpFlags & rubberBand) DrawDashedRect(anchor.x, anchor.y, bandEnd.x, bandEnd.y);
  const uint32_t shadow = GetSysColor(COLOR_BTNSHADOW);
  const int n = int(markSize);
  for (int i = 0; i < count(); i++) {
    const int x = columnOf(position.keys[i].D);
    const uint32_t fill = isSelected(i) ? selectedFill : shadow;
    for (int j = 0; j < n; j++) {
      // Row j counted upwards from the bottom edge, whichever way client y runs.
      const int y = (bufferFlags() & flip) ? j : h - 1 - j;
      // The triangle narrows by one column a side for each row up. With a mark size of 4 the
      // bottom row is 9 columns wide and the top one 3.
      const int half = n - j;
      for (int px = x - half; px <= x + half; px++)
        if (uint32_t* p = Pixel(px, y)) *p = px == x - half ? white : px == x + half ? black : fill;
    }
  }
}

int GradientControl::HitTest(Point p) {
  const int h = clientHeight();
  for (int i = 0; i < count(); i++)
    if (std::abs(p.x - columnOf(position.keys[i].D)) + std::abs(p.y - h) <= int(markSize)) return i;
  return -1;
}

CIWnd::Point GradientControl::KeyPosition(int i) {
  if (i < 0 || i >= count()) return Point{};
  return Point{columnOf(position.keys[i].D), clientHeight() - 2};
}

void GradientControl::GetRange(float& start, float& end) { start = rangeStart, end = rangeStart + rangeWidth; }

void GradientControl::SetRange(float start, float end, bool notify, bool rescaleKeys) {
  const float width = end - start;
  // A range of no width (a file's) gives the keys no places to keep.
  if (rescaleKeys && rangeWidth != 0) {
    for (int i = 0; i < count(); i++) {
      // Each key keeps its relative place in the range: a key at 0.25 in 0 to 1 moves to 2.5 when
      // the range becomes 2 to 4.
      const float place = (position.keys[i].D - rangeStart) / rangeWidth;
      position.keys[i].D = width * place + start;
    }
    // Only the position curve needs new coefficients. The colour curves run over the key index,
    // which hasn't changed.
    position.computeCoefficients();
  }
  rangeStart = start, rangeWidth = width;
  // The 4 tells the parent that keys were scaled too, and DGManager passes that on to the linked
  // controls.
  if (notify) Notify(nRangeChanged, rescaleKeys ? 4 : 0);
  Invalidate();
}

void GradientControl::FitRange() {
  float lo = position.keys[0].D, hi = lo;
  for (int i = 1; i < count(); i++) lo = std::min(lo, position.keys[i].D), hi = std::max(hi, position.keys[i].D);
  if (lo == hi) hi = lo + 1 + lo / 1000;
  rangeStart = lo, rangeWidth = hi - lo;
  // The value 0 makes linked controls take the range without moving their own keys.
  Notify(nRangeChanged, 0);
  rebuild();
}

void GradientControl::OnMouseMove(Point p, unsigned keys) {
  MultiPoint::OnMouseMove(p, keys);
  bandEnd = p;
  if (mpFlags & rubberBand) return;
  const float w = float(std::max(clientWidth(), 1));
  if (GetKeyState(VK_MBUTTON) < 0 && window && GetCapture() == window) {
    // The range shifts against the cursor, so the gradient follows the hand. With a width of 200
    // and the range 0 to 1, going from column 100 to 120 gives a start of -0.1, and position 0.5
    // is now at column 120.
    const float start = (float(anchor.x) / w - float(p.x) / w) * rangeWidth + rangeStart;
    SetRange(start, start + rangeWidth, true, panCtrl);
    // Each move is measured from the one before, because the range has already absorbed the
    // earlier shift.
    anchor = p;
    rebuild();
  }
  if ((mpFlags & pointDrag) && current >= 0 && current < count()) {
    float delta = float(p.x + anchor.x) / w * rangeWidth + rangeStart - position.keys[current].D;
    const int n = count();
    // One shift is shared by all selected keys, and each of them may shorten it. Only unselected
    // neighbours limit it, since selected ones move along. With a selected key at 0.2, a neighbour
    // at 0.5 and a wanted shift of 0.4, it becomes 0.3 x 0.99999, so the key stops just short and
    // the order holds.
    for (int i = 0; i < n; i++) {
      if (!isSelected(i)) continue;
      const float at = position.keys[i].D;
      if (delta > 0 && i + 1 < n && !isSelected(i + 1) && at + delta > position.keys[i + 1].D)
        delta = (position.keys[i + 1].D - at) * dragStop;
      if (delta <= 0 && i > 0 && !isSelected(i - 1) && at + delta < position.keys[i - 1].D)
        delta = (position.keys[i - 1].D - at) * dragStop;
    }
    for (int i = 0; i < n; i++)
      if (isSelected(i)) position.keys[i].D += delta;
    rebuild();
    // Sent in a loop of its own, so the parent is told only after every key has moved and the
    // curves are rebuilt.
    for (int i = 0; i < n; i++)
      if (isSelected(i)) Notify(nMoved, i);
    SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
  }
}

void GradientControl::OnMButtonDown(Point p, unsigned keys) {
  anchor = p;
  // Remembered from the press, so letting go of Ctrl halfway through doesn't change what the drag
  // does to the keys.
  panCtrl = ctrl(keys);
  Notify(nBeginTransform, 0);
  if (window) SetCapture(window);
}

void GradientControl::OnMButtonUp(Point, unsigned) {
  // Without the capture no pan of this window is running, so there is nothing to end.
  if (!window || GetCapture() != window) return;
  ReleaseCapture();
  // A plain pan moves only the view; the keys need writing to the block only when they were scaled
  // with it.
  if (panCtrl) Notify(nEndTransform, 0);
}

void GradientControl::OnMouseWheel(Point p, unsigned keys, int delta) {
  const float w = float(clientWidth()), h = float(clientHeight());
  if (w <= 0 || h <= 0) return;
  const float cx = float(p.x) / w, cy = float(p.y) / h;
  if (cx < 0 || cx > 1 || cy < 0 || cy > 1) return;
  const float e = delta < 0 ? zoomOut : zoomIn;
  // Keeps the position under the cursor in place. With the range 0 to 1, the cursor in the middle
  // and a factor of 0.8889, the start becomes 0.0556 and the width 0.8889, so the middle is still
  // 0.5.
  const float start = cx * (1 - e) * rangeWidth + rangeStart;
  const bool scale = ctrl(keys);
  if (scale) Notify(nBeginTransform, 0);
  SetRange(start, start + e * rangeWidth, true, scale);
  if (scale) Notify(nEndTransform, 0);
  rebuild();
}

void GradientControl::insertKey(int k, float pos, const Color& c) {
  if (k != current) Notify(nCurrent, k);
  current = k;
  // All four curves must get the key at the same index, or colours and positions would no longer
  // belong together. The parent hears of it last, because it reads key k back from the control.
  colours.curves[0].insertKey(k, c.r, true);
  colours.curves[1].insertKey(k, c.g, true);
  colours.curves[2].insertKey(k, c.b, true);
  position.insertKey(k, pos, true);
  rebuild();
  Notify(nAdded, k);
}

void GradientControl::OnLButtonDblClk(Point p, unsigned) {
  const int key = HitTest(p);
  const float pos = positionOf(float(p.x));
  float c[TUtils::CurveSet::curveCount];
  if (key >= 0) {
    // On a key its stored colour is offered; elsewhere the dialog starts from the colour shown at
    // that point.
    for (int i = 0; i < TUtils::CurveSet::curveCount; i++) c[i] = colours.curves[i].keys[key].D;
  } else {
    colours.eval(position.findParameter(pos), c);
  }
  COLORREF chosen = colourRef(c);
  if (!PickColor(chosen)) return;
  const Color picked(chosen);
  if (key >= 0) {
    setKey(key, position.keys[key].D, picked);
    rebuild();
    Notify(nChanged, key);
    return;
  }
  const float t = position.findParameter(pos);
  // A parameter of 1.4 lies between keys 1 and 2, so the new key goes in at index 2 and the old
  // key 2 moves up.
  insertKey(int(std::lround(std::floor(t))) + 1, pos, picked);
}

bool GradientControl::PickColor(COLORREF& colour) {
  if (window && (DWORD(GetWindowLongPtrA(window, GWL_STYLE)) & parentPicksColour)) {
    // The parent writes into this copy through its address, so the caller's colour changes only
    // when the reply is 1.
    uint32_t asked = colour;
    const bool chosen = Notify(nPickColor, int64_t(reinterpret_cast<intptr_t>(&asked))) == 1;
    if (chosen) colour = asked;
    return chosen;
  }
  // ChooseColorA needs room for 16 custom colours; the first is the present one and the others
  // start at black.
  COLORREF custom[customColours] = {colour};
  CHOOSECOLORA cc;
  cc.hwndOwner = window;
  cc.rgbResult = colour;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  if (!ChooseColorA(&cc)) return false;
  colour = cc.rgbResult;
  return true;
}

bool GradientControl::OnSetCursor(HWND, unsigned hit, unsigned) {
  if (hit != HTCLIENT || !window) return false;
  const DWORD at = GetMessagePos();
  POINT s;
  // The position is unpacked with its sign, since screen coordinates can be negative on a second
  // monitor.
  s.x = GET_X_LPARAM(at), s.y = GET_Y_LPARAM(at);
  ScreenToClient(window, &s);
  Point p{s.x, s.y};
  if (pixels() && (bufferFlags() & flip)) p.y = bufferHeight() - 1 - p.y;
  if (HitTest(p) < 0) return false;
  SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
  return true;
}

void GradientControl::deleteKeys() {
  // Nothing is deleted during a mouse capture, without a valid current key, or when only two keys
  // are left.
  if ((window && GetCapture() == window) || current < 0 || current >= count() || count() < 3) return;
  Notify(nBeginEdit, 0);
  auto remove = [&](int i) {
    position.deleteKey(i, false);
    for (TUtils::CSpline& c : colours.curves) c.deleteKey(i, false);
    Notify(nDeleted, i);
  };
  if (isSelected(current)) {
    // From the highest index down, and never below the two keys a gradient needs.
    for (int i = count() - 1; i >= 0 && count() > minKeys; i--)
      if (isSelected(i)) remove(i);
    resetSelection();
  } else {
    remove(current);
  }
  Notify(nEndEdit, 0);
  setCurrent(-1);
  rebuild();
}

void GradientControl::OnKeyDown(int vk, LPARAM) {
  if (vk == VK_DELETE) deleteKeys();
}

void GradientControl::editKey() {
  if (current < 0 || current >= count()) return;
  const int k = current;
  float pos = 0;
  Color c;
  getKey(k, pos, &c);
  char text[editCapacity];
  std::snprintf(text, sizeof text, keyFormat, double(pos), double(c.r), double(c.g), double(c.b));
  if (!Input("Color and position", text, editCapacity, window)) return;
  float x, r, g, b;
  // All four numbers must be read in the format they were printed in; a text that lacks one leaves
  // the key as it was.
  if (std::sscanf(text, keyFormat, &x, &r, &g, &b) != 4) return;
  // "nan" and "inf" read as numbers too; such a key would break the order.
  if (!std::isfinite(x) || !std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return;
  // The position is held between the neighbours: with those at 0.2 and 0.6, an entry of 0.9
  // becomes 0.6.
  if (k > 0) x = std::max(x, position.keys[k - 1].D);
  if (k + 1 < count()) x = std::min(x, position.keys[k + 1].D);
  setKey(k, x, Color(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f)));
  Notify(nChanged, k);
  rebuild();
}

namespace {

// The save and open dialogs' set-up: the .grd filter and a path of up to 255 characters.
OPENFILENAMEA grdDialog(HWND owner, char (&path)[pathCapacity]) {
  OPENFILENAMEA ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = grdFilter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = pathCapacity - 1;
  ofn.lpstrDefExt = "grd";
  return ofn;
}

}  // namespace

void GradientControl::saveCommand() {
  char path[pathCapacity] = "";
  OPENFILENAMEA ofn = grdDialog(window, path);
  if (GetSaveFileNameA(&ofn)) save(path);
}

void GradientControl::loadCommand() {
  char path[pathCapacity] = "";
  OPENFILENAMEA ofn = grdDialog(window, path);
  if (!GetOpenFileNameA(&ofn)) return;
  if (load(path)) {
    setCurrent(-1);
    rebuild();
    // The keys go to the parent before the range. The 1 names the undo step as a load, where the
    // Clear command sends 0.
    Notify(nReplaced, 1);
    Notify(nRangeChanged, 0);
  }
  // Whatever the file held, once one was chosen.
  resetSelection();
}

void GradientControl::OnCommand(int id, LPARAM lParam) {
  MultiPoint::OnCommand(id, lParam);
  switch (id) {
    case cmdDelete: deleteKeys(); break;
    case cmdFit: FitRange(); break;
    case cmdClear:
      clear();
      Notify(nReplaced, 0);
      Notify(nRangeChanged, 0);
      break;
    case cmdEdit: editKey(); break;
    case cmdRefine: {
      const float pos = positionOf(float(menuPoint.x));
      // The colour is read before the key exists, so the new key takes on what the gradient
      // already shows there.
      const Color c = getColor(pos);
      insertKey(int(std::lround(std::floor(position.findParameter(pos)))) + 1, pos, c);
      break;
    }
    case cmdSave: saveCommand(); break;
    case cmdLoad: loadCommand(); break;
    default: break;
  }
}
