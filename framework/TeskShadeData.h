// The core's base of the shade data a hit names: asked for roles by
// identifier (getInterface) from all render threads.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"

namespace TUtils {

class Shadeable;
struct TeskHitResult;

class TeskShadeData : public PluginBase {
public:
  // What shades the hit (the object's material, else its BSDFs), or null when
  // this shade data cannot shade: the core asks once per hit, so the answer
  // is a plain call rather than a type test across libraries.
  virtual Shadeable* getShadeable() { return nullptr; }
  // How far the shadow rays of a hit (at a ray time) start from its hit
  // point, as a world vector: zero for a surface whose shading normal is its
  // own. A tessellated surface shaded with smooth normals answers the move
  // onto (or above) the smooth surface those normals describe, on the side
  // the hit is seen from, so that it does not shadow itself where its
  // shading says it faces the light. The core adds it to shadow rays that
  // leave on that side of the shading normal only, and asks once per ray.
  virtual Vector getShadowOffset(const TeskHitResult&, double) { return Vector(0, 0, 0); }
};

}  // namespace TUtils
