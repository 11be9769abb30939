// What the fur generator reads of the fur it grows: the hair's shape
// (knots, sides, flat normals), the ten shape parameters at the time the
// fur is rendered, and where each hair's root lies on its face. GeomHairPlugin answers from its parameter list; a
// host fur primitive answers from its own copy of the host object's
// parameters. Answers are plain values read from any render thread at
// once, so an implementation keeps them fixed while the frame renders.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class HairGenerator {
public:
  virtual ~HairGenerator() = default;
  // Sides of a hair's cross section and knots along it (below 2: no fur).
  virtual int getSideCount() const = 0;
  virtual int getKnotCount() const = 0;
  // Nonzero: plain ribbon normals, not the cylindrical ones.
  virtual int getFlatNormals() const = 0;
  virtual float getThickness() const = 0;
  // The full gravity vector (direction times strength).
  virtual Vector getGravity() const = 0;
  virtual float getLength() const = 0;
  virtual float getBend() const = 0;
  virtual float getTaper() const = 0;
  virtual float getLengthVar() const = 0;
  virtual float getDirVar() const = 0;
  virtual float getThicknessVar() const = 0;
  virtual float getGravityVar() const = 0;
  // The root's barycentric coordinates of hair `hair` on face `face`.
  virtual Vector getRootPosition(int face, int hair) const = 0;
};

}  // namespace TUtils
