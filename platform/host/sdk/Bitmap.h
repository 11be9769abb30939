// A bitmap as the host's bitmap manager holds it: the storage of linear RGBA
// float pixels (row 0 at the top) and its size. Owned by the texture map
// that loaded it; read-only while shading.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostTypes.h"

#include <cstddef>
#include <utility>
#include <vector>

class BitmapStorage {
public:
  BitmapStorage(int width, int height, std::vector<float> rgba) : w(width), h(height), rgba(std::move(rgba)) {}
  USHORT Width() const { return USHORT(w); }
  USHORT Height() const { return USHORT(h); }
  AColor Pixel(int x, int y) const {
    const float* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return AColor(p[0], p[1], p[2], p[3]);
  }

private:
  int w, h;
  std::vector<float> rgba;
};

class Bitmap {
public:
  explicit Bitmap(BitmapStorage* storage) : storage(storage) {}
  ~Bitmap() { delete storage; }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  int Width() const { return storage ? storage->Width() : 0; }
  int Height() const { return storage ? storage->Height() : 0; }
  BitmapStorage* Storage() { return storage; }

private:
  BitmapStorage* storage;
};
