// CIWnd: the soft box library's window objects. A window class registered
// here makes the objects of its windows (a factory per class name), one
// window procedure decodes the messages of every such window and calls the
// object's virtual handlers, and the object may keep a 32-bit back buffer
// (a bottom-up DIB of the client size, COLORREF pixels 0x00BBGGRR) that
// WM_PAINT draws into only when it is dirty and then copies to the window.
// The flip bit makes client y run upwards, for the handlers and for the
// drawing calls alike. CIWnd::Input is a modal one-line text box.
//
// Ownership: an object made by a class's factory belongs to its window and
// is deleted when the window is destroyed; an object passed as the creation
// parameter (CIWnd::Create) is external: its maker owns it, and destroying
// the object destroys its window. Threads: the host's user-interface thread
// only; the registries are not locked.
#pragma once
#include "platform/host/sdk/HostGdi.h"
#include "platform/host/sdk/WindowClass.h"
#include "platform/host/sdk/WindowInput.h"

#include <cstdint>

class CIWnd {
public:
  enum Flag : uint8_t { external = 1, done = 2 };
  enum BufferFlag : uint8_t { dirty = 1, flip = 2 };
  static constexpr int classNameSize = 64;
  static constexpr const char* instantableClass = "CIWndInstantable";

  // A point of the handlers: client coordinates, y upwards under the flip bit.
  struct Point {
    int x = 0, y = 0;
  };
  using Factory = CIWnd* (*)();

  CIWnd() = default;
  CIWnd(const CIWnd&) = delete;
  CIWnd& operator=(const CIWnd&) = delete;
  // Destroys the window first when it is still this object's.
  virtual ~CIWnd();

  virtual bool WantsBackBuffer() { return true; }
  virtual void OnNcCreate(CREATESTRUCTA*) {}
  virtual void OnCreate(CREATESTRUCTA*) {}
  virtual void OnDestroy() {}
  virtual void OnPaint(PAINTSTRUCT*) {}
  virtual bool OnEraseBackground(UINT, WPARAM) { return false; }
  virtual void OnMouseMove(Point, unsigned) {}
  virtual void OnLButtonDown(Point, unsigned) {}
  virtual void OnMButtonDown(Point, unsigned) {}
  virtual void OnRButtonDown(Point, unsigned) {}
  virtual void OnLButtonUp(Point, unsigned) {}
  virtual void OnMButtonUp(Point, unsigned) {}
  virtual void OnRButtonUp(Point, unsigned) {}
  virtual void OnLButtonDblClk(Point, unsigned) {}
  virtual void OnMouseWheel(Point, unsigned, int) {}
  virtual void OnSize(int, int, int) {}
  virtual void OnCommand(int, LPARAM) {}
  virtual bool OnSetCursor(HWND, unsigned, unsigned) { return false; }
  virtual void OnKeyDown(int, LPARAM) {}
  virtual void OnChar(int, LPARAM) {}
  virtual bool DrawsFocusFrame(UINT, WPARAM) { return true; }
  // Offered every message first; true consumes it (the procedure answers 0).
  virtual bool PreTranslate(UINT&, WPARAM&, LPARAM&) { return false; }

  // Registers the window class `name` (once: a known name does nothing);
  // false when the window system refuses the class.
  static bool RegisterClass(HINSTANCE instance, const char* name, Factory factory);
  // A window of the class "CIWndInstantable" for this (external) object; 0
  // when the object already has one or none was made.
  int Create(int x, int y, int width, int height, const char* title, HWND parent, DWORD style, DWORD exStyle);
  static CIWnd* Find(HWND w);
  // The modal input box: 1 and the edited text in `text` (at most capacity
  // characters with the terminator) after OK, else 0 with `text` unchanged.
  static int Input(const char* title, char* text, int capacity, HWND parent);
  // Runs the modal loop of this object's window: 1 when the done bit is set.
  int RunModal();
  // The view to be drawn again: dirty, and the client area invalidated.
  void Invalidate(bool erase = false);

  // Back-buffer drawing in client coordinates; pixels outside are skipped.
  void FillRect(int x, int y, int width, int height, uint32_t value);
  void DrawDashedRect(int x0, int y0, int x1, int y1);
  // The pixel of client point (x, y), or null outside the buffer.
  uint32_t* Pixel(int x, int y);

  HWND hwnd() const { return window; }
  uint8_t objectFlags() const { return flags; }
  uint8_t bufferFlags() const { return buffer.flags; }
  void setFlip(bool on) { buffer.flags = uint8_t(on ? buffer.flags | flip : buffer.flags & ~flip); }
  int bufferWidth() const { return buffer.width; }
  int bufferHeight() const { return buffer.height; }
  const uint32_t* pixels() const { return buffer.pixels; }

  static LRESULT WindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
  // The registries' sizes: classes of a name (0 or 1), live objects.
  static int registeredClasses(const char* name);
  static int liveObjects();

protected:
  uint8_t flags = 0;
  HWND window = nullptr;

private:
  struct BackBuffer {
    uint8_t flags = dirty;
    int width = -1, height = -1;
    uint32_t* pixels = nullptr;
    HDC dc = nullptr;
    HGDIOBJ dib = nullptr;
    HGDIOBJ original = nullptr;  // the context's bitmap before the first DIB
  };
  void makeBuffer(int width, int height);
  void freeBuffer();
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  BackBuffer buffer;
};
