// How a sprite copy of the particle system's mesh is placed: the three rows
// of its matrix (mesh x to R0, y to R1, z to R2; R0 and R1 carry half the
// sprite's width and height, so a mesh spanning -1..1 gives a sprite of the
// full size), the per-particle values that may replace the global sizes and
// twist, and the world position of a mesh vertex. Plain values, no state.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct SpriteMatrix {
  Vector r[3];
};

// A particle's own sprite_scale_x, sprite_scale_y and sprite_rotate; null
// where its list has no element for the particle (the global value holds).
struct SpriteValues {
  const float* scaleX = nullptr;
  const float* scaleY = nullptr;
  const float* rotate = nullptr;
};

// Where a sprite sits: its world point Q and its matrix.
struct SpritePlacement {
  Vector q;
  SpriteMatrix m;
  Vector corner(const Vector& v) const { return q + m.r[0] * v.x + m.r[1] * v.y + m.r[2] * v.z; }
};

}  // namespace TUtils
