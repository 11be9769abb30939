// What the fur generator asks of the maps where a hair grows: seven lookups
// at a root, each given the mesh face index f, the root's barycentrics b,
// the root point R and a normal n (the two direction lookups also get the
// face's vertices, which the mesh mapper does not use). A factor is 1 and a
// direction is n when its texture is unset. Implementations answer from any
// render thread without a lock (each thread uses its own shading context).
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class HairMapper {
public:
  virtual ~HairMapper() = default;
  virtual float getLength(int f, const Vector& b, const Vector& R, const Vector& n) = 0;
  virtual Vector getBendDirection(int f, const Vector& b, const Vector& R, const Vector& n,
                                  const Vector vertices[3]) = 0;
  virtual Vector getInitialDirection(int f, const Vector& b, const Vector& R, const Vector& n,
                                     const Vector vertices[3]) = 0;
  virtual float getBend(int f, const Vector& b, const Vector& R, const Vector& n) = 0;
  virtual float getGravity(int f, const Vector& b, const Vector& R, const Vector& n) = 0;
  // Include the level-of-detail factors.
  virtual float getDensity(int f, const Vector& b, const Vector& R, const Vector& n) = 0;
  virtual float getThickness(int f, const Vector& b, const Vector& R, const Vector& n) = 0;
};

}  // namespace TUtils
