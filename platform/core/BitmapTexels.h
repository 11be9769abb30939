// The texels of a bitmap held in memory, row by row from the top, with the
// unfiltered read of BitmapBufferInterface: the point (x, y) of the unit
// square reads texel (floor(x * width), floor(y * height)), clamped to the
// bitmap, so texel (i, j) covers [i, i + 1) / width by [j, j + 1) / height
// and its centre is ((i + 0.5) / width, (j + 0.5) / height). A point that is
// not a number reads the first texel of its row or column.
//
// A plain value; reads are safe from any number of threads.
#pragma once
#include "framework/base/Vector.h"

#include <cmath>
#include <vector>

namespace TUtils {

struct BitmapTexels {
  int width = 0, height = 0;
  std::vector<AColor> texels;  // width * height, row-major

  BitmapTexels() = default;
  BitmapTexels(int width, int height) : width(width), height(height), texels(size_t(width) * size_t(height)) {}

  AColor& at(int i, int j) { return texels[size_t(j) * size_t(width) + size_t(i)]; }
  const AColor& at(int i, int j) const { return texels[size_t(j) * size_t(width) + size_t(i)]; }

  // Black and transparent when the bitmap holds no texels.
  AColor read(float x, float y) const {
    if (width <= 0 || height <= 0 || texels.size() != size_t(width) * size_t(height)) return AColor();
    return at(cell(x, width), cell(y, height));
  }

private:
  static int cell(float t, int n) {
    const float c = std::floor(t * float(n));
    if (!(c > 0)) return 0;  // also NaN
    return c >= float(n) ? n - 1 : int(c);
  }
};

}  // namespace TUtils
