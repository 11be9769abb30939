// The host's axis-aligned box: empty until a point is added (then the
// smallest box holding every point added). Plain value.
#pragma once
#include "platform/host/sdk/Matrix3.h"

#include <algorithm>

class Box3 {
public:
  Point3 pmin{1e30f, 1e30f, 1e30f}, pmax{-1e30f, -1e30f, -1e30f};

  void Init() { *this = Box3(); }
  bool IsEmpty() const { return pmin.x > pmax.x; }
  Box3& operator+=(const Point3& p) {
    pmin = {std::min(pmin.x, p.x), std::min(pmin.y, p.y), std::min(pmin.z, p.z)};
    pmax = {std::max(pmax.x, p.x), std::max(pmax.y, p.y), std::max(pmax.z, p.z)};
    return *this;
  }
  Box3& operator+=(const Box3& b) {
    if (!b.IsEmpty()) *this += b.pmin, *this += b.pmax;
    return *this;
  }
  bool Contains(const Point3& p) const {
    return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y && p.z >= pmin.z && p.z <= pmax.z;
  }
  // Corner i: bit 0 picks the x of pmax, bit 1 the y, bit 2 the z.
  Point3 operator[](int i) const {
    return {(i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z};
  }
};
