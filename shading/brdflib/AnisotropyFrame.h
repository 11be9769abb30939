// The lobe frame of an anisotropic glossy BSDF: two tangents about the
// shading normal, turned towards an anisotropy direction (from a uvw
// generator or a fixed axis), rotated, then stretched by the anisotropy.
// Creators of Blinn and Ward BSDFs call it and store the frame with its
// inverse (GlossyBSDF::setLobeFrame).
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

// What the frame needs of a uvw generator: its 3x3 uvw frame at a shading
// point (the columns of the matrix that maps world directions onto uvw
// directions' rates). Answers false when the generator has no frame there.
class UVWFrameSource {
public:
  virtual bool getUVWFrame(const TeskContext& rc, Matrix& frame) = 0;

protected:
  ~UVWFrameSource() = default;
};

// Fills u, v (stretched tangents) and w = n for the normal n, anisotropy a
// (-1..1; 0 isotropic), rotation (radians), an optional generator and the
// fixed anisotropy axis used when the generator is null or does not answer.
// The context's ray flags get rayFlagSmoothDerivs for the generator's call only.
void computeAnisotropyFrame(TeskContext& rc, const Vector& n, float anisotropy, float rotation,
                            UVWFrameSource* uvwgen, const Vector& fixedAxis, Vector& u, Vector& v, Vector& w);

}  // namespace TUtils
