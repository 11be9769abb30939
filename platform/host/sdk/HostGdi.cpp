/*
 * Emulates painting in memory, so window procedures can draw without a display. Drawing goes
 * through pixelAt, which turns a context and a coordinate into a pixel of a window surface or of
 * the selected bitmap, and clips by returning null. Two static maps keyed by window hold the
 * surfaces, made on first use, and the pending update rectangles. InvalidateRect grows an update,
 * UpdateWindow sends WM_PAINT for it, and BeginPaint takes it over; hostGdiWindowGone must drop
 * both entries when a window dies.
 */
#include "platform/host/sdk/HostGdi.h"

#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/WindowInput.h"

#include <algorithm>
#include <map>

// Rows lie in memory order, and bottomUp tells which end is the top. CreateDIBSection hands out a
// raw pointer into `pixels`, so the vector must not be resized afterwards.
struct HostGdiObject {
  int width = 0, height = 0;
  bool bottomUp = true;
  std::vector<uint32_t> pixels;
};

// A context draws on either a window or a bitmap; pixelAt looks at `window` first.
struct HostDC {
  HWND window = nullptr;        // a window's context; null for a memory context
  HGDIOBJ bitmap = nullptr;     // a memory context's selected bitmap
  int bkMode = OPAQUE;
};

namespace {

constexpr DWORD windowColour = 0xFFFFFF, shadowColour = 0xA0A0A0;

struct Surface {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
// One bounding rectangle per window, not a true region, plus whether the background is to be
// erased.
struct Update {
  RECT r;
  bool erase = false;
};

std::map<HWND, Surface>& surfaces() {
  static std::map<HWND, Surface> all;
  return all;
}
std::map<HWND, Update>& updates() {
  static std::map<HWND, Update> all;
  return all;
}
// The one-pixel bitmap a new memory context holds, as the system's stock bitmap.
HostGdiObject stockBitmap{1, 1, true, {0}};

// Brings the surface to the window's current size. A change of size discards what was drawn and
// refills with the window colour, so pixel pointers taken before it are no longer valid.
Surface& surfaceOf(HWND w) {
  Surface& s = surfaces()[w];
  const int cw = std::max(0, w->cx), ch = std::max(0, w->cy);
  if (s.width != cw || s.height != ch) s.width = cw, s.height = ch, s.pixels.assign(size_t(cw) * size_t(ch), windowColour);
  return s;
}

// The pixel at a context's (x, y), or null outside what it draws on.
uint32_t* pixelAt(HDC dc, int x, int y) {
  if (!dc) return nullptr;
  if (dc->window) {
    // A context can outlive its window; drawing through it then does nothing.
    if (!IsWindow(dc->window)) return nullptr;
    Surface& s = surfaceOf(dc->window);
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return nullptr;
    return &s.pixels[size_t(y) * size_t(s.width) + size_t(x)];
  }
  HostGdiObject* b = dc->bitmap;
  if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return nullptr;
  // Bottom-up bitmaps store the last row first: with height 4, y 0 is found in row 3.
  const int row = b->bottomUp ? b->height - 1 - y : y;
  return &b->pixels[size_t(row) * size_t(b->width) + size_t(x)];
}

}  // namespace

HDC GetDC(HWND w) { return IsWindow(w) ? new HostDC{w, nullptr, OPAQUE} : nullptr; }

// Frees window contexts only. A memory context gets 0 and stays alive until DeleteDC.
int ReleaseDC(HWND, HDC dc) {
  if (dc && dc->window) {
    delete dc;
    return 1;
  }
  return 0;
}

// Starting with the stock bitmap means the first SelectObject returns a non-null old object that
// the caller can select back.
HDC CreateCompatibleDC(HDC) { return new HostDC{nullptr, &stockBitmap, OPAQUE}; }

BOOL DeleteDC(HDC dc) {
  delete dc;
  return dc != nullptr;
}

HGDIOBJ CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool masks = h.biCompression == BI_BITFIELDS;
  if (h.biBitCount != 32 || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
      (h.biCompression != BI_RGB && !masks))
    return nullptr;
  // Red must be in the lowest byte, as in a COLORREF, because BitBlt copies pixels without
  // swapping channels.
  if (masks && (info->bmiColors[0] != 0x0000FF || info->bmiColors[1] != 0x00FF00 || info->bmiColors[2] != 0xFF0000))
    return nullptr;
  // Widened to 64 bits before the sign change, since negating the smallest 32-bit height would
  // overflow.
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  // A section beyond what a window of the tree can show is refused, not allocated.
  constexpr int64_t maxPixels = int64_t(1) << 26;
  // The limit is 2^26 pixels, so 8192 x 8192 is just accepted. The 64-bit product cannot overflow
  // with 32-bit sides.
  if (int64_t(h.biWidth) * height > maxPixels) return nullptr;
  auto* b = new HostGdiObject{h.biWidth, int(height), h.biHeight > 0, {}};
  b->pixels.assign(size_t(b->width) * size_t(b->height), 0);
  if (bits) *bits = b->pixels.data();
  return b;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc || dc->window || !object) return nullptr;
  HGDIOBJ old = dc->bitmap;
  dc->bitmap = object;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  // The stock bitmap is a static object and was never allocated with new, so it must not reach
  // delete.
  if (!object || object == &stockBitmap) return FALSE;
  delete object;
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop) {
  if (!dst || !src || rop != SRCCOPY) return FALSE;
  for (int j = 0; j < cy; j++)
    for (int i = 0; i < cx; i++) {
      const uint32_t* from = pixelAt(src, sx + i, sy + j);
      uint32_t* to = pixelAt(dst, x + i, y + j);
      // Each pixel is clipped on its own at both ends, and the unused top byte is cleared so
      // surfaces hold plain colours.
      if (from && to) *to = *from & 0xFFFFFF;
    }
  return TRUE;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  const int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

BOOL DrawFocusRect(HDC dc, const RECT* r) {
  if (!dc || !r) return FALSE;
  auto invert = [&](int x, int y) {
    // The dot pattern follows the parity of x + y, not the rectangle's corner. XOR makes a second
    // identical call restore the pixels.
    if (uint32_t* p = pixelAt(dc, x, y); p && ((x + y) & 1) == 0) *p ^= 0xFFFFFF;
  };
  for (int x = r->left; x < r->right; x++) invert(x, r->top), invert(x, r->bottom - 1);
  // The sides leave out the top and bottom rows; otherwise a corner would be inverted twice and
  // vanish. For {0,0,4,3} only y 1 is left, where x 3 is inverted and x 0 is not.
  for (int y = r->top + 1; y < r->bottom - 1; y++) invert(r->left, y), invert(r->right - 1, y);
  return TRUE;
}

DWORD GetSysColor(int index) { return index == COLOR_BTNSHADOW ? shadowColour : windowColour; }

HDC BeginPaint(HWND w, PAINTSTRUCT* ps) {
  if (!IsWindow(w) || !ps) return nullptr;
  auto it = updates().find(w);
  Update u;
  // The update is removed before WM_ERASEBKGND goes out, so an invalidation made by that handler
  // starts a new entry. With nothing pending, rcPaint is empty and no erase message is sent.
  if (it != updates().end()) u = it->second, updates().erase(it);
  ps->hdc = GetDC(w);
  ps->rcPaint = u.r;
  // fErase stays set when the window did not erase its background itself.
  ps->fErase = u.erase && !SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0);
  return ps->hdc;
}

// Only frees the context from BeginPaint; the update was already taken there.
BOOL EndPaint(HWND w, const PAINTSTRUCT* ps) {
  if (ps) ReleaseDC(w, ps->hdc);
  return TRUE;
}

BOOL InvalidateRect(HWND w, const RECT* r, BOOL erase) {
  if (!IsWindow(w)) return FALSE;
  RECT client;
  GetClientRect(w, &client);
  RECT add = r ? *r : client;
  add.left = std::max(add.left, 0), add.top = std::max(add.top, 0);
  add.right = std::min(add.right, client.right), add.bottom = std::min(add.bottom, client.bottom);
  // A rectangle wholly outside the client area adds nothing but still counts as success.
  if (add.left >= add.right || add.top >= add.bottom) return TRUE;
  auto [it, fresh] = updates().try_emplace(w, Update{add, erase != 0});
  if (!fresh) {
    // Grows the pending rectangle to enclose both: {0,0,10,10} and {20,20,30,30} become
    // {0,0,30,30}. An erase request, once made, stays until the update is taken.
    RECT& u = it->second.r;
    u.left = std::min(u.left, add.left), u.top = std::min(u.top, add.top);
    u.right = std::max(u.right, add.right), u.bottom = std::max(u.bottom, add.bottom);
    it->second.erase = it->second.erase || erase;
  }
  return TRUE;
}

BOOL UpdateWindow(HWND w) {
  if (!IsWindow(w)) return FALSE;
  if (updates().count(w)) SendMessageA(w, WM_PAINT, 0, 0);
  // A window procedure that does not paint validates nothing; the update goes anyway.
  if (IsWindow(w)) updates().erase(w);
  return TRUE;
}

// Only looks at the pending update; it stays in place for BeginPaint.
BOOL GetUpdateRect(HWND w, RECT* r, BOOL) {
  auto it = IsWindow(w) ? updates().find(w) : updates().end();
  if (it == updates().end()) {
    if (r) *r = RECT{};
    return FALSE;
  }
  if (r) *r = it->second.r;
  return TRUE;
}

BOOL GetClientRect(HWND w, RECT* r) {
  if (!IsWindow(w) || !r) return FALSE;
  *r = RECT{0, 0, std::max(0, w->cx), std::max(0, w->cy)};
  return TRUE;
}

BOOL GetWindowRect(HWND w, RECT* r) {
  if (!IsWindow(w) || !r) return FALSE;
  const POINT o = hostScreenOrigin(w);
  *r = RECT{o.x, o.y, o.x + std::max(0, w->cx), o.y + std::max(0, w->cy)};
  return TRUE;
}

BOOL ClientToScreen(HWND w, POINT* p) {
  if (!IsWindow(w) || !p) return FALSE;
  const POINT o = hostScreenOrigin(w);
  p->x += o.x, p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND w, POINT* p) {
  if (!IsWindow(w) || !p) return FALSE;
  const POINT o = hostScreenOrigin(w);
  p->x -= o.x, p->y -= o.y;
  return TRUE;
}

HWND GetDesktopWindow() {
  static HWND desktop = nullptr;
  // Made on first use, and again if the earlier desktop window was destroyed.
  if (!IsWindow(desktop)) desktop = CreateWindowExA(0, "#32769", "", WS_VISIBLE, 0, 0, 1920, 1080, nullptr, 0, nullptr, nullptr);
  return desktop;
}

BOOL MoveWindow(HWND w, int x, int y, int cx, int cy, BOOL repaint) {
  if (!IsWindow(w)) return FALSE;
  const bool resized = w->cx != cx || w->cy != cy;
  // The new geometry is stored before WM_SIZE, so a handler that calls GetClientRect sees the new
  // size.
  w->x = x, w->y = y, w->cx = cx, w->cy = cy;
  if (resized) SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(std::max(cx, 0), std::max(cy, 0)));
  // Checked again because the WM_SIZE handler may have destroyed the window.
  if (repaint && IsWindow(w)) InvalidateRect(w, nullptr, TRUE);
  return TRUE;
}

const std::vector<uint32_t>& hostWindowSurface(HWND w, int& width, int& height) {
  // Gives callers a valid empty vector to refer to when the window does not exist.
  static const std::vector<uint32_t> none;
  width = height = 0;
  if (!IsWindow(w)) return none;
  Surface& s = surfaceOf(w);
  width = s.width, height = s.height;
  return s.pixels;
}

// Without this, a later window with the same handle value would inherit old pixels and a stale
// update.
void hostGdiWindowGone(HWND w) {
  surfaces().erase(w);
  updates().erase(w);
}
