// Internal to the static tree's sources (SDTreeBunch*.cpp): the template
// shorthands, the instance the library builds, and the arithmetic several
// build steps share.
#pragma once
#include "raycast/rayserver/SDTreeBunch.h"

#include "geometry/treekit/TreeBuildHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define SDTB_TEMPLATE template <class Triangle, template <class, int> class Storage, int storageBlockSize, int nodeBlockSize>
#define SDTB SDTreeBunch<Triangle, Storage, storageBlockSize, nodeBlockSize>

namespace TeskRaycast {

// The one instance: the default ray server's static tree. Each source file
// instantiates the members it defines.
typedef SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000> DefaultSDTreeBunch;

namespace sdtreebuild {

inline void growBox(StaticBox& b, float x0, float y0, float z0, float x1, float y1, float z1) {
  if (x0 < b.pmin.x) b.pmin.x = x0;
  if (y0 < b.pmin.y) b.pmin.y = y0;
  if (z0 < b.pmin.z) b.pmin.z = z0;
  if (x1 > b.pmax.x) b.pmax.x = x1;
  if (y1 > b.pmax.y) b.pmax.y = y1;
  if (z1 > b.pmax.z) b.pmax.z = z1;
}

// A cut face's part box, kept within the box of the record it came from.
inline void keepWithin(StaticBox& part, const StaticBox& b) {
  part.pmin = vmax(part.pmin, b.pmin);
  part.pmax = vmin(part.pmax, b.pmax);
}

// max(|x| * rel, floor): the tolerances of the surface-area rule.
inline float tolerance(float x, float rel, float floor) { return std::max(std::fabs(x) * rel, floor); }

// Events sort on one 64-bit key: the position made an unsigned integer of the
// same order (-0 taken as 0), then the kind class (end, planar, start).
inline uint64_t eventKey(const SplitEvent& e) {
  uint32_t bits;
  const float p = e.position + 0.0f;
  std::memcpy(&bits, &p, 4);
  bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return (uint64_t(bits) << 8) | uint64_t(e.kind & 12);
}

}  // namespace sdtreebuild

}  // namespace TeskRaycast
