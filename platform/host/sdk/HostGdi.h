// Painting and the graphics device interface in memory, for the headless
// window tree: window and memory device contexts, DIB sections (32 bits,
// top-down or bottom-up, bit-field masks), BitBlt, DrawFocusRect; invalid
// rectangles, BeginPaint/EndPaint and UpdateWindow (WM_PAINT is sent only by
// UpdateWindow here, as no message loop idles); client geometry and moving a
// window (WM_SIZE). The stand-in draws no frames, so a window's client area
// is its whole rectangle. What a window device context draws lands in the
// window's surface, 32-bit COLORREF pixels top row first, which a test or
// hostprobe -snap reads. UI thread only.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <cstdint>
#include <vector>

struct RECT {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct HostDC;
using HDC = HostDC*;
struct HostGdiObject;
using HGDIOBJ = HostGdiObject*;  // a DIB section here (resource bitmaps are HostResources.h's)

struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  int32_t biWidth = 0, biHeight = 0;  // a positive height: bottom-up rows
  uint16_t biPlanes = 1, biBitCount = 32;
  DWORD biCompression = 0, biSizeImage = 0;
  int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
  DWORD biClrUsed = 0, biClrImportant = 0;
};
// The header and, for BI_BITFIELDS, the red, green and blue masks.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  DWORD bmiColors[3] = {0, 0, 0};
};

constexpr DWORD BI_RGB = 0, BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int COLOR_WINDOW = 5, COLOR_BTNSHADOW = 16;

HOSTUI_API HDC GetDC(HWND w);
HOSTUI_API int ReleaseDC(HWND w, HDC dc);
HOSTUI_API HDC CreateCompatibleDC(HDC dc);
HOSTUI_API BOOL DeleteDC(HDC dc);
// A 32-bit DIB section whose pixels `bits` points at (null for any other depth
// or compression, or masks other than COLORREF's); zero-filled.
HOSTUI_API HGDIOBJ CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
HOSTUI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HOSTUI_API BOOL DeleteObject(HGDIOBJ object);
// Copies (SRCCOPY) between any two device contexts; pixels outside either are skipped.
HOSTUI_API BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, DWORD rop);
HOSTUI_API int SetBkMode(HDC dc, int mode);
// Inverts every other pixel of the rectangle's edges (a dotted frame drawn twice goes).
HOSTUI_API BOOL DrawFocusRect(HDC dc, const RECT* r);
HOSTUI_API DWORD GetSysColor(int index);

HOSTUI_API HDC BeginPaint(HWND w, PAINTSTRUCT* ps);
HOSTUI_API BOOL EndPaint(HWND w, const PAINTSTRUCT* ps);
// Adds the rectangle (null: the client area) to the window's update region.
HOSTUI_API BOOL InvalidateRect(HWND w, const RECT* r, BOOL erase);
// Sends WM_PAINT when the window has something to update.
HOSTUI_API BOOL UpdateWindow(HWND w);
HOSTUI_API BOOL GetUpdateRect(HWND w, RECT* r, BOOL erase);

HOSTUI_API BOOL GetClientRect(HWND w, RECT* r);
HOSTUI_API BOOL GetWindowRect(HWND w, RECT* r);  // screen coordinates
HOSTUI_API BOOL ClientToScreen(HWND w, POINT* p);
HOSTUI_API BOOL ScreenToClient(HWND w, POINT* p);
// The desktop: a 1920 x 1080 top-level window.
HOSTUI_API HWND GetDesktopWindow();
// Moves and sizes the window; a new size sends WM_SIZE.
HOSTUI_API BOOL MoveWindow(HWND w, int x, int y, int cx, int cy, BOOL repaint);

// The stand-in's own: the window's surface (width x height COLORREF pixels,
// top row first, the window colour where nothing was drawn).
HOSTUI_API const std::vector<uint32_t>& hostWindowSurface(HWND w, int& width, int& height);
// Called by DestroyWindow: the window's surface and update region go.
HOSTUI_API void hostGdiWindowGone(HWND w);
