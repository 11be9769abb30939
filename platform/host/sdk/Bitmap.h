// A bitmap as the host's bitmap manager holds it: the storage of linear RGBA
// float pixels (row 0 at the top) and its size. A texture map's bitmap is
// owned by the map that loaded it (read-only while shading); one that the
// manager made (TheManager->Create) goes back with DeleteThis, and the
// manager counts those alive. Main thread, bar reads while shading.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

#include <cstddef>
#include <utility>
#include <vector>

// Bitmap types of BitmapInfo::SetType.
constexpr int BMM_FLOAT_RGBA_32 = 17;

// One pixel of a float bitmap.
struct BMM_Color_fl {
  float r = 0, g = 0, b = 0, a = 0;
};

class BitmapStorage {
public:
  BitmapStorage(int width, int height, std::vector<float> rgba) : w(width), h(height), rgba(std::move(rgba)) {}
  USHORT Width() const { return USHORT(w); }
  USHORT Height() const { return USHORT(h); }
  ::AColor Pixel(int x, int y) const {
    const float* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return ::AColor(p[0], p[1], p[2], p[3]);
  }
  void SetPixel(int x, int y, const ::AColor& c) {
    float* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }

private:
  int w, h;
  std::vector<float> rgba;
};

// What a new bitmap is to be.
class BitmapInfo {
public:
  void SetType(int t) { type = t; }
  int Type() const { return type; }
  void SetWidth(int w) { width = w; }
  int Width() const { return width; }
  void SetHeight(int h) { height = h; }
  int Height() const { return height; }
  void SetFlags(DWORD f) { flags = f; }
  DWORD GetFlags() const { return flags; }
  void SetCustomFlag(DWORD f) { customFlag = f; }
  DWORD GetCustomFlag() const { return customFlag; }

private:
  int type = 0, width = 0, height = 0;
  DWORD flags = 0, customFlag = 0;
};

class BitmapManager;

class Bitmap {
public:
  explicit Bitmap(BitmapStorage* storage, BitmapManager* manager = nullptr) : storage(storage), manager(manager) {}
  ~Bitmap() { delete storage; }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  int Width() const { return storage ? storage->Width() : 0; }
  int Height() const { return storage ? storage->Height() : 0; }
  BitmapStorage* Storage() { return storage; }
  // n pixels of row y from column x (clipped to the bitmap); the number read or written.
  int GetLinearPixels(int x, int y, int n, BMM_Color_fl* out) {
    const int count = span(x, y, n);
    for (int i = 0; i < count; i++) {
      const ::AColor c = storage->Pixel(x + i, y);
      out[i] = {c.r, c.g, c.b, c.a};
    }
    return count;
  }
  int PutLinearPixels(int x, int y, int n, const BMM_Color_fl* in) {
    const int count = span(x, y, n);
    for (int i = 0; i < count; i++) storage->SetPixel(x + i, y, ::AColor(in[i].r, in[i].g, in[i].b, in[i].a));
    return count;
  }
  // Back to the manager that made it (deleted).
  inline void DeleteThis();

private:
  int span(int x, int y, int n) const {
    if (!storage || y < 0 || y >= Height() || x < 0 || x >= Width() || n <= 0) return 0;
    return n < Width() - x ? n : Width() - x;
  }
  BitmapStorage* storage;
  BitmapManager* manager;
};

// The host's bitmap manager (TheManager): new float RGBA bitmaps, and the
// count of those alive. One per process (libtesk_hostui.so).
class BitmapManager {
public:
  // A bitmap of the info's size, every pixel 0; null for a size below 1 or
  // above kMaxSide a side, or a type other than BMM_FLOAT_RGBA_32.
  Bitmap* Create(BitmapInfo* bi) {
    if (!bi || bi->Type() != BMM_FLOAT_RGBA_32 || bi->Width() < 1 || bi->Height() < 1 || bi->Width() > kMaxSide ||
        bi->Height() > kMaxSide)
      return nullptr;
    alive++;
    const size_t w = size_t(bi->Width()), h = size_t(bi->Height());
    return new Bitmap(new BitmapStorage(bi->Width(), bi->Height(), std::vector<float>(w * h * 4, 0.0f)), this);
  }
  int Alive() const { return alive; }
  void Forget() { alive--; }
  static constexpr int kMaxSide = 16384;

private:
  int alive = 0;
};

HOSTUI_API BitmapManager* hostBitmapManager();
#define TheManager (hostBitmapManager())

inline void Bitmap::DeleteThis() {
  if (manager) manager->Forget();
  delete this;
}
