// The motion policies of the smoothed faces and primitives: a static form
// over one time sample with plain boxes, a moving form over the two ends of
// a motion segment with moving boxes (time range, positions at time 0,
// velocities). The bodies of both forms are written once over these.
#pragma once
#include "framework/base/Box.h"

namespace TUtils {

struct StaticMotion {
  using Box = StaticBox;
  static constexpr int samples = 1;
  static constexpr int faceType = 0x2000;
};

struct MovingMotion {
  using Box = MovingBox;
  static constexpr int samples = 2;
  static constexpr int faceType = 0x2001;
};

// Both outputs copy box; below's maximum and above's minimum on `axis`
// (0-2) become position. Another axis leaves two copies.
inline void splitMotionBox(const StaticBox& box, int axis, float position, StaticBox& below, StaticBox& above) {
  below = above = box;
  if (axis < 0 || axis > 2) return;
  below.pmax[axis] = position;
  above.pmin[axis] = position;
}

// The moving form: code / 4 picks the box (0 positions at time 0, 1
// velocities), code % 4 the axis; the time range and the other box are
// copied unchanged.
inline void splitMotionBox(const MovingBox& box, int code, float position, MovingBox& below, MovingBox& above) {
  below = above = box;
  const int axis = code % 4, which = code / 4;
  if (code < 0 || axis > 2 || which > 1) return;
  StaticBox& b = which ? below.vbox : below.pbox;
  StaticBox& a = which ? above.vbox : above.pbox;
  b.pmax[axis] = position;
  a.pmin[axis] = position;
}

}  // namespace TUtils
