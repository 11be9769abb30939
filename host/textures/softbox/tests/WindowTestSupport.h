// The pieces the window tests share: a parent window that records the
// WM_NOTIFY notifications of its controls (and answers a colour request),
// a registry root of the test's own, and a user's mouse and key actions at
// client points of a control.
#pragma once
#include "host/textures/softbox/GradientControl.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/registry/MachineRegistry.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace softboxtest {

// code, value of each notification, in order.
using Notes = std::vector<std::pair<int, int64_t>>;

struct NotifyParent {
  static Notes& notes() {
    static Notes n;
    return n;
  }
  // The answer to notification 101: chosen (with this colour) or not.
  static bool& picks() {
    static bool p = false;
    return p;
  }
  static COLORREF& picked() {
    static COLORREF c = 0;
    return c;
  }
  static LRESULT proc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_NOTIFY) return DefWindowProcA(w, msg, wParam, lParam);
    auto* rec = reinterpret_cast<MultiPoint::NotifyRecord*>(lParam);
    notes().push_back({int(rec->hdr.code), rec->value});
    if (rec->hdr.code == MultiPoint::nPickColor) {
      if (picks()) *reinterpret_cast<uint32_t*>(intptr_t(rec->value)) = picked();
      rec->value = picks() ? 1 : 0;
    }
    return 0;
  }
};

// A registry root of the test's own, named by TESK_REGISTRY_ROOT while it lives.
struct TestRegistry {
  TUtils::TempFolder folder;
  TestRegistry() { setenv(TUtils::MachineRegistry::rootVariable, folder.path.c_str(), 1); }
  ~TestRegistry() { unsetenv(TUtils::MachineRegistry::rootVariable); }
};

// The gradient class as this test program's copy of the library registers
// it (a host library loaded in the same process may have taken the name).
inline void registerGradientClass() {
  const WNDCLASSA* known = hostFindWindowClass(GradientControl::className);
  if (known && known->lpfnWndProc != CIWnd::WindowProc) UnregisterClassA(GradientControl::className, nullptr);
  ASSERT_TRUE(GradientControl::registerWindowClass(nullptr));
}

// A parent window with one gradient control (id 7) of the given size.
struct GradientWindow {
  static constexpr int id = 7;
  HWND parent = nullptr, control = nullptr;
  GradientControl* g = nullptr;
  GradientWindow(int width = 256, int height = 32, DWORD style = 0) {
    parent = CreateWindowExA(0, "Static", "parent", WS_VISIBLE, 10, 20, width + 40, height + 40, nullptr, 0, nullptr, nullptr);
    parent->proc = NotifyParent::proc;
    control = CreateWindowExA(0, GradientControl::className, "", WS_CHILD | WS_VISIBLE | style, 5, 6, width, height, parent,
                              id, nullptr, nullptr);
    g = static_cast<GradientControl*>(CIWnd::Find(control));
    NotifyParent::notes().clear();
    hostUiRecorder().clear();
  }
  ~GradientWindow() {
    DestroyWindow(parent);
    for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_CONTROL, VK_MENU, VK_SHIFT}) hostSetKeyDown(vk, false);
    hostClearUserInput();
  }
  // Keys at these positions, colours from black to white.
  void keys(const std::vector<float>& at) {
    std::vector<GradientControl::Key> k;
    for (size_t i = 0; i < at.size(); i++) {
      const float c = float(i) / float(at.size() - 1);
      k.push_back({at[i], Color(c, c, c)});
    }
    g->loadKeys(k);
    g->resetSelection();
    NotifyParent::notes().clear();
  }
  float key(int i) const {
    float p = 0;
    g->getKey(i, p);
    return p;
  }
  std::vector<int> selection() const {
    std::vector<int> s;
    for (int i = 0; i < g->count(); i++) s.push_back(g->isSelected(i));
    return s;
  }
};

// A user's mouse action at a client point: Ctrl and Shift in the key flags
// (and the keyboard), Alt on the keyboard only, as the system reports them.
struct Mouse {
  UINT msg;
  int x, y;
  unsigned keys = 0;
  bool alt = false;
  int wheel = 0;
};

inline void play(HWND w, const std::vector<Mouse>& script) {
  for (const Mouse& m : script) {
    hostSetKeyDown(VK_CONTROL, (m.keys & MK_CONTROL) != 0);
    hostSetKeyDown(VK_SHIFT, (m.keys & MK_SHIFT) != 0);
    hostSetKeyDown(VK_MENU, m.alt);
    hostMouseEvent(w, m.msg, m.x, m.y, m.keys, m.wheel);
    hostPumpMessages();
  }
  hostSetKeyDown(VK_CONTROL, false), hostSetKeyDown(VK_SHIFT, false), hostSetKeyDown(VK_MENU, false);
}

}  // namespace softboxtest
