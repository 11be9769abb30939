/*
 * Ties window handles to C++ objects and turns window messages into virtual calls on them.
 * RegisterClass stores a factory per class name. On WM_NCCREATE the window procedure takes the
 * object passed at creation or asks the factory for one, and files it in a list sorted by handle.
 * Later messages look the object up there and go through PreTranslate, then handle, which calls
 * the On... handlers. Painting goes through an optional DIB that is redrawn when its dirty bit is
 * set, and WM_DESTROY takes the object off the list and may delete it.
 */
#include "host/textures/softbox/CIWnd.h"

#include "platform/host/sdk/HostWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct ClassEntry {
  // A copy, so the caller's string need not outlive the RegisterClass call.
  char name[CIWnd::classNameSize];
  CIWnd::Factory factory;
};

// Both registries live as long as the library; when it is unloaded its
// window classes go with them, so no window procedure outlives the code.
struct Registries {
  std::vector<ClassEntry> classes;
  std::vector<CIWnd*> objects;  // sorted by handle value
  ~Registries() {
    for (const ClassEntry& e : classes) UnregisterClassA(e.name, nullptr);
  }
};
Registries& registries() {
  static Registries r;
  return r;
}

uintptr_t handleValue(HWND w) { return reinterpret_cast<uintptr_t>(w); }

// The first place whose handle is not below w: the object's own place if it is listed, otherwise
// where it would be inserted. Callers that need a match must compare the handle themselves.
std::vector<CIWnd*>::iterator objectPlace(HWND w) {
  auto& objects = registries().objects;
  return std::lower_bound(objects.begin(), objects.end(), w,
                          [](CIWnd* o, HWND h) { return handleValue(o->hwnd()) < handleValue(h); });
}

// The result points into the vector, so it holds only until another class is registered.
const ClassEntry* findClass(const char* name) {
  for (const ClassEntry& e : registries().classes)
    if (!std::strcmp(e.name, name)) return &e;
  return nullptr;
}

CIWnd* makePlain() { return new CIWnd; }

constexpr uint32_t dashWhite = 0xFFFFFF, dashBlack = 0;
constexpr int dashLength = 4;

// The input box: OK (command 1) ends the loop with the done bit, Escape on
// the box itself closes it.
class Dlg : public CIWnd {
public:
  // The bit only marks the box; RunModal sees it once the message has been dispatched, while the
  // box and its edit control still exist.
  void OnCommand(int id, LPARAM) override {
    if (id == IDOK) flags |= done;
  }
  void OnKeyDown(int vk, LPARAM) override {
    // The box is external, so WM_DESTROY leaves the object alone and clears window, which ends the
    // loop in RunModal.
    if (vk == VK_ESCAPE) DestroyWindow(window);
  }
};
constexpr int inputWidth = 300, inputHeight = 80, okWidth = 100, okHeight = 20, okBottom = 25, editId = 254,
              editMargin = 2, editHeight = 25;

}  // namespace

// The derived part is already gone here, so the OnDestroy reached through this DestroyWindow is
// the base class's empty one.
CIWnd::~CIWnd() {
  // Its WM_DESTROY must not delete the object being deleted here again.
  if (window && Find(window) == this) flags |= external, DestroyWindow(window);
  freeBuffer();
}

bool CIWnd::RegisterClass(HINSTANCE instance, const char* name, Factory factory) {
  // The terminator must fit too, so the longest name has 63 characters.
  if (!name || std::strlen(name) >= size_t(classNameSize)) return false;
  // A known name keeps its first factory; the one passed now is ignored.
  if (findClass(name)) return true;
  WNDCLASSA wc;
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // The window system takes a system colour index plus one in place of a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_WINDOW + 1));
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) return false;
  ClassEntry e{};
  std::memcpy(e.name, name, std::strlen(name) + 1);
  e.factory = factory;
  registries().classes.push_back(e);
  return true;
}

int CIWnd::Create(int x, int y, int width, int height, const char* title, HWND parent, DWORD style, DWORD exStyle) {
  if (window) return 0;
  RegisterClass(nullptr, instantableClass, makePlain);
  // The object travels as the creation parameter to WM_NCCREATE, which binds it and marks it
  // external. OnNcCreate and OnCreate therefore run before this call returns.
  HWND made = CreateWindowExA(exStyle, instantableClass, title, style, x, y, width, height, parent, 0, nullptr, this);
  return made != nullptr;
}

CIWnd* CIWnd::Find(HWND w) {
  auto it = objectPlace(w);
  return it != registries().objects.end() && (*it)->hwnd() == w ? *it : nullptr;
}

int CIWnd::registeredClasses(const char* name) {
  return int(std::count_if(registries().classes.begin(), registries().classes.end(),
                           [&](const ClassEntry& e) { return name && !std::strcmp(e.name, name); }));
}
int CIWnd::liveObjects() { return int(registries().objects.size()); }

// Builds the box around a Dlg on the stack, whose destructor removes the window and its child
// controls on return.
int CIWnd::Input(const char* title, char* text, int capacity, HWND parent) {
  Dlg box;
  HWND reference = IsWindow(parent) ? parent : GetDesktopWindow();
  RECT rc;
  GetClientRect(reference, &rc);
  POINT at;
  // Centres the box on the reference's client area: a width of 1000 gives x = 500 - 150 = 350,
  // which is then converted to screen coordinates.
  at.x = rc.right / 2 - inputWidth / 2, at.y = rc.bottom / 2 - inputHeight / 2;
  ClientToScreen(reference, &at);
  if (!box.Create(at.x, at.y, inputWidth, inputHeight, title, parent, WS_DLGFRAME | WS_SYSMENU, WS_EX_TOOLWINDOW))
    return 0;
  GetClientRect(box.window, &rc);
  HWND ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD, rc.right / 2 - okWidth / 2, rc.bottom - okBottom, okWidth,
                            okHeight, box.window, IDOK, nullptr, nullptr);
  ShowWindow(ok, SW_SHOW);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", text ? text : "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                              editMargin, editMargin, rc.right - 2 * editMargin, editHeight, box.window, editId, nullptr,
                              nullptr);
  SetFocus(edit);
  const int result = box.RunModal();
  // Only after OK is the edit control certain to be there still; the other endings may have
  // destroyed it with the box.
  if (result == 1 && text && capacity > 0) GetWindowTextA(edit, text, capacity);
  return result;
}

int CIWnd::RunModal() {
  ShowWindow(window, SW_SHOW);
  // Clears the bit left by an earlier run, which would otherwise end this one at its first
  // message.
  flags &= uint8_t(~done);
  MSG msg;
  while (window) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) return 0;
    // What is not the box's is taken from the queue and dropped.
    if (IsDialogMessageA(window, &msg) && msg.message == WM_KEYDOWN && msg.wParam == WPARAM(VK_ESCAPE)) {
      // IsDialogMessageA has already dispatched the key, and its handler may have destroyed the
      // window. This test is needed as well as Dlg::OnKeyDown because the key goes to the focused
      // control, normally the edit box.
      if (window) DestroyWindow(window);
      return 0;
    }
    if (flags & done) return 1;
  }
  return 0;
}

void CIWnd::Invalidate(bool erase) {
  // Without this bit a buffered window would only copy its old pixels at the next WM_PAINT.
  buffer.flags |= dirty;
  if (window) InvalidateRect(window, nullptr, erase);
}

// The DIB's first row is the bottom one. With height 100, client y 0 is row 99, or row 0 under the
// flip bit. The pointer is good only until the buffer is remade or freed.
uint32_t* CIWnd::Pixel(int x, int y) {
  if (!buffer.pixels || x < 0 || y < 0 || x >= buffer.width || y >= buffer.height) return nullptr;
  const int row = (buffer.flags & flip) ? y : buffer.height - 1 - y;
  return buffer.pixels + size_t(row) * size_t(buffer.width) + size_t(x);
}

void CIWnd::FillRect(int x, int y, int width, int height, uint32_t value) {
  // A negative extent runs back from the start pixel and includes it: x 10 with width -3 becomes x
  // 8 with width 3, covering 8 to 10.
  if (width < 0) x = x + width + 1, width = -width;
  if (height < 0) y = y + height + 1, height = -height;
  if (!buffer.pixels) return;
  // After this clipping each Pixel call in the loop lies inside the buffer, so its result can be
  // used without a null test.
  const int x0 = std::max(x, 0), x1 = std::min(x + width, buffer.width);
  const int y0 = std::max(y, 0), y1 = std::min(y + height, buffer.height);
  for (int j = y0; j < y1; j++)
    for (int i = x0; i < x1; i++) *Pixel(i, j) = value;
}

void CIWnd::DrawDashedRect(int x0, int y0, int x1, int y1) {
  // The phase comes from the coordinate itself, not from the corner: 0 to 3 are black, 4 to 7
  // white. The dashes thus stay in place when the rectangle's corners move.
  auto dash = [](int c) { return (c / dashLength) % 2 != 0 ? dashWhite : dashBlack; };
  auto put = [&](int x, int y, uint32_t v) {
    if (uint32_t* p = Pixel(x, y)) *p = v;
  };
  if (x0 != x1) {
    const int step = x1 > x0 ? 1 : -1;
    for (int x = x0; x != x1; x += step) put(x, y0, dash(x)), put(x, y1, dash(x));
  }
  if (y0 != y1) {
    const int step = y1 > y0 ? 1 : -1;
    for (int y = y0; y != y1; y += step) put(x0, y, dash(y)), put(x1, y, dash(y));
  }
}

void CIWnd::makeBuffer(int width, int height) {
  if (buffer.pixels && buffer.width == width && buffer.height == height) return;
  // An empty client area gets a 1x1 buffer, since a DIB cannot have a zero side and WM_SIZE
  // resizes only a buffer that has pixels. The product is taken in 64 bits so that it cannot
  // overflow to zero.
  if (width * int64_t(height) == 0) width = height = 1;
  if (buffer.pixels && buffer.width == width && buffer.height == height) {
    buffer.flags |= dirty;
    return;
  }
  if (buffer.dib) {
    // A bitmap must not be deleted while it is selected into a context, so the original one goes
    // back first.
    SelectObject(buffer.dc, buffer.original);
    DeleteObject(buffer.dib);
    buffer.dib = nullptr, buffer.pixels = nullptr;
  }
  BITMAPINFO info;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // A positive height makes the DIB bottom-up, which the row arithmetic in Pixel relies on.
  info.bmiHeader.biWidth = width, info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1, info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  // The masks put red in the low byte, matching COLORREF values.
  info.bmiColors[0] = 0x000000FF, info.bmiColors[1] = 0x0000FF00, info.bmiColors[2] = 0x00FF0000;
  void* bits = nullptr;
  buffer.dib = CreateDIBSection(buffer.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (buffer.dib) {
    HGDIOBJ old = SelectObject(buffer.dc, buffer.dib);
    if (!buffer.original) buffer.original = old;
    buffer.pixels = static_cast<uint32_t*>(bits);
  }
  buffer.width = width, buffer.height = height;
  buffer.flags |= dirty;
}

void CIWnd::freeBuffer() {
  if (!buffer.pixels) return;
  SelectObject(buffer.dc, buffer.original);
  DeleteObject(buffer.dib);
  DeleteDC(buffer.dc);
  buffer.dib = nullptr, buffer.dc = nullptr, buffer.pixels = nullptr, buffer.original = nullptr;
}

LRESULT CIWnd::WindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    char name[classNameSize];
    GetClassNameA(w, name, classNameSize);
    const ClassEntry* entry = findClass(name);
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    if (entry && entry->factory) {
      // The creation parameter is cast unchecked, so whoever creates a window of these classes
      // with one must pass a CIWnd pointer.
      CIWnd* obj = cs && cs->lpCreateParams ? static_cast<CIWnd*>(cs->lpCreateParams) : entry->factory();
      if (cs && cs->lpCreateParams) obj->flags |= external;
      // Must come before the insertion: the list is ordered by each object's own handle.
      obj->window = w;
      auto& objects = registries().objects;
      objects.insert(objectPlace(w), obj);
      obj->OnNcCreate(cs);
    }
    return DefWindowProcA(w, msg, wParam, lParam);
  }
  // Messages that arrive before WM_NCCREATE or after WM_DESTROY find no object and get the default
  // treatment.
  CIWnd* obj = Find(w);
  if (!obj) return DefWindowProcA(w, msg, wParam, lParam);
  if (obj->PreTranslate(msg, wParam, lParam)) return 0;
  return obj->handle(msg, wParam, lParam);
}

LRESULT CIWnd::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  Point p{GET_X_LPARAM(uintptr_t(lParam)), GET_Y_LPARAM(uintptr_t(lParam))};
  // The wheel message carries screen coordinates, unlike the other mouse messages.
  if (msg == WM_MOUSEWHEEL) {
    POINT s;
    s.x = p.x, s.y = p.y;
    ScreenToClient(window, &s);
    p.x = s.x, p.y = s.y;
  }
  // With height 100, y 0 becomes 99, so a handler can pass its point straight to the drawing
  // calls.
  if (buffer.pixels && (buffer.flags & flip)) p.y = buffer.height - 1 - p.y;
  const unsigned keys = LOWORD(wParam);
  switch (msg) {
    case WM_CREATE: {
      // The buffer is made before OnCreate, which can therefore already draw.
      if (WantsBackBuffer()) {
        buffer.dc = CreateCompatibleDC(nullptr);
        SetBkMode(buffer.dc, TRANSPARENT);
        RECT rc;
        GetClientRect(window, &rc);
        makeBuffer(rc.right, rc.bottom);
      }
      OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
      return 0;
    }
    case WM_DESTROY: {
      auto& objects = registries().objects;
      // The order matters. The lookup needs the handle, OnDestroy still sees it, and clearing it
      // ends RunModal and keeps the destructor from destroying the window again. Deletion comes
      // last, as no member may be touched after it.
      objects.erase(objectPlace(window));
      OnDestroy();
      window = nullptr;
      if (!(flags & external)) delete this;
      return 0;
    }
    case WM_ERASEBKGND:
      // The copy in WM_PAINT covers the invalid area, so erasing first would only flicker.
      if (buffer.pixels || OnEraseBackground(msg, wParam)) return 1;
      break;
    case WM_NCPAINT:
      if (DrawsFocusFrame(msg, wParam) && GetFocus() == window && GetParent(window)) {
        DefWindowProcA(window, msg, wParam, lParam);
        HWND parent = GetParent(window);
        RECT r;
        GetWindowRect(window, &r);
        POINT a, b;
        // The frame lies one pixel outside the window, hence the parent's context and coordinates.
        a.x = r.left - 1, a.y = r.top - 1, b.x = r.right + 1, b.y = r.bottom + 1;
        ScreenToClient(parent, &a), ScreenToClient(parent, &b);
        const RECT frame{a.x, a.y, b.x, b.y};
        HDC dc = GetDC(parent);
        DrawFocusRect(dc, &frame);
        ReleaseDC(parent, dc);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (DrawsFocusFrame(msg, wParam)) SendMessageA(window, WM_NCPAINT, 1, 0);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      if (buffer.pixels) {
        // OnPaint should fill the whole buffer, not just the invalid rectangle, because later
        // paints copy other parts without calling it.
        if (buffer.flags & dirty) OnPaint(&ps);
        buffer.flags &= uint8_t(~dirty);
        const RECT& r = ps.rcPaint;
        BitBlt(ps.hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, buffer.dc, r.left, r.top, SRCCOPY);
      } else {
        OnPaint(&ps);
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: OnMouseMove(p, keys); return 0;
    case WM_LBUTTONDOWN: SetFocus(window), OnLButtonDown(p, keys); return 0;
    case WM_MBUTTONDOWN: SetFocus(window), OnMButtonDown(p, keys); return 0;
    case WM_RBUTTONDOWN: SetFocus(window), OnRButtonDown(p, keys); return 0;
    case WM_LBUTTONUP: OnLButtonUp(p, keys); return 0;
    case WM_MBUTTONUP: OnMButtonUp(p, keys); return 0;
    case WM_RBUTTONUP: OnRButtonUp(p, keys); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(p, keys); return 0;
    // The high word is signed: 0xFF88 is -120, a turn towards the user.
    case WM_MOUSEWHEEL: OnMouseWheel(p, keys, int(int16_t(HIWORD(wParam)))); return 0;
    case WM_SIZE: {
      const int w = int(LOWORD(uintptr_t(lParam))), h = int(HIWORD(uintptr_t(lParam)));
      // Resized before OnSize, so the handler sees the new buffer, whose old contents are gone and
      // which is marked dirty.
      if (buffer.pixels && (w != buffer.width || h != buffer.height)) makeBuffer(w, h);
      OnSize(w, h, int(wParam));
      return 0;
    }
    case WM_COMMAND: OnCommand(int(LOWORD(wParam)), lParam); return 0;
    case WM_SETCURSOR:
      // Answering 1 stops the default procedure from setting the class cursor over the handler's.
      if (OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)))) return 1;
      break;
    case WM_KEYDOWN: OnKeyDown(int(wParam), lParam); return 0;
    case WM_CHAR: OnChar(int(wParam), lParam); return 0;
    default: break;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}
