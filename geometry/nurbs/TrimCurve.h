// The records that carry a surface's trims: a TrimCurve is one NURBS curve of
// the parameter domain, a TrimRegion one outer loop with its holes, each loop
// a chain of curves in order. Regions own copies of their curves.
// Plain values; filled on the frame set-up thread, read-only afterwards.
#pragma once
#include <vector>

namespace TUtils {

// A control vertex in homogeneous form: the point is (x / w, y / w), x along
// the surface's v direction and y along its u direction.
struct TrimVertex {
  float x = 0, y = 0, w = 1;
};

struct TrimCurve {
  std::vector<TrimVertex> cvs;
  std::vector<double> knots;
  int degree = 0;
  bool boundary = false;  // true: bounds an island (an outer loop); false: a hole
};

using TrimLoop = std::vector<TrimCurve>;

struct TrimRegion {
  TrimLoop outer;
  std::vector<TrimLoop> holes;
};

using TrimRegionList = std::vector<TrimRegion>;

}  // namespace TUtils
