// The image sampler's pixel filter: each pixel is the sum of the samples
// within the kernel's radius of its centre along both axes (its own samples
// and its neighbours'), each weighed by the kernel at its offset from that
// centre, divided by the sum of the weights (black where that sum is 0).
//
// The result does not depend on which thread traced which pixel, nor when:
// a traced pixel's samples are weighed for every pixel they reach, and the
// partial sums land in slots of the traced pixel alone (written by the one
// thread that traced it); once every pixel is traced, each pixel adds up its
// slots of its neighbours in a fixed order. The slots take 20 bytes per
// pixel and neighbour, whatever the number of samples. The alpha of the
// samples is filtered alike.
#pragma once
#include "framework/base/Vector.h"

#include <memory>
#include <string>

namespace TUtils {

class ImageFilter;

struct FilterSample {
  double sx, sy;  // position within the pixel, [0, 1)
  Color color;
  float alpha = 1;
};

class FilteredImage {
public:
  // False with a message when the kernel's radius is not usable, or the
  // slots for it would not fit in memory.
  bool init(const ImageFilter& filter, int width, int height, std::string& error);

  // The samples of pixel (x, y); once per pixel, from any thread.
  void addPixel(int x, int y, const FilterSample* samples, int count);
  // The filtered colour of pixel (x, y), when every pixel is added; `alpha`
  // (may be null) receives its filtered alpha.
  Color resolve(int x, int y, float* alpha = nullptr) const;

  int reach() const { return k; }  // neighbours reached on each side

private:
  struct Slot {
    float r, g, b, a, w;
  };
  Slot* slotsOf(int x, int y) { return &slots[(size_t(y) * size_t(width) + size_t(x)) * size_t(side * side)]; }

  const ImageFilter* filter = nullptr;
  double radius = 0;
  int width = 0, height = 0, k = 0, side = 1;
  std::unique_ptr<Slot[]> slots;  // per pixel, one per neighbour: row by row from (-k, -k)
};

}  // namespace TUtils
