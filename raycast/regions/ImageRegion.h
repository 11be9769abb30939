// A rectangle of the image (a bucket) as the region generators hand it to the
// core, and the observer through which the core can ask for the region
// nearest to a point (for example the mouse in a frame-buffer window).
#pragma once
#include <cstdint>

namespace TUtils {

struct ImageRegion {
  int x0;       // first column
  int y0;       // first row (row 0 is the top of the image)
  int x1;       // x0 + width
  int y1;       // y0 + height
  int width;    // may be 0 when there are more region columns than pixels
  int height;
  uint8_t done; // 1 once handed out (or split)
  int tag;      // the core's own value; the generators write 0
};

// Implemented by the core or the host. The generator calls it with its lock
// held, so it must not call back into the generator.
class RegionObserver {
public:
  virtual ~RegionObserver() = default;
  // Receives the arguments of getNext; nonzero asks for the nearest region.
  virtual int wantsNearest(void* a, void* b, void* c) = 0;
  // The point, in the pixel coordinates of the regions.
  virtual void getPosition(int* x, int* y) = 0;
};

}  // namespace TUtils
