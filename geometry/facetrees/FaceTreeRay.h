// The ray query and hit record of the face trees' walks (SDTree, MBTree).
// Plain values: each walking thread fills its own.
#pragma once
#include "framework/base/Box.h"

#include <cstdint>

namespace TUtils {

// The nearest hit of a walk. distance is set by the walk's setup to
// min(1e30, ray end); face is the face record in the tree's face list.
struct TreeRayHit {
  double distance = double(1e30f);
  const void* face = nullptr;
  float w0 = 0, w1 = 0, w2 = 0;  // weights of the face's corners 0, 1, 2
  // Takes a face test's answer: the face, its distance and the weights of
  // corners 1 and 2.
  void set(const void* hitFace, double hitDistance, float b1, float b2) {
    distance = hitDistance;
    face = hitFace;
    w0 = 1 - b1 - b2;
    w1 = b1;
    w2 = b2;
  }
  template <class Face>
  const Face* faceAs() const { return static_cast<const Face*>(face); }
};

// One ray as a walk takes it. Fill it with setRay; the walk narrows low and
// high in place.
struct TreeRayQuery {
  double origin[3];
  float direction[3];
  double invDirection[3];  // 1/direction, clamped to +-1e18 (a zero gives +-1e18 by its sign)
  int signs[3];            // 1 where the direction's sign bit is set
  double low, high;        // current distance interval
  int64_t skipId = -1;     // identity of a face to ignore; -1 matches none
  double rayStart, rayEnd;
  TreeRayHit* hit = nullptr;
  int idBase = 0;          // added to face indices to form identities
  float time = 0;          // motion-blur walk: ray time in the shutter, 0 to 1

  void setRay(double ox, double oy, double oz, const Vector& dir, double start, double end,
              TreeRayHit* result);
  // Narrows [rayStart, rayEnd] to the part inside box, into low and high;
  // false when the ray misses the box (by more than a relative 2^-20).
  bool clipToBox(const StaticBox& box);
};

}  // namespace TUtils
