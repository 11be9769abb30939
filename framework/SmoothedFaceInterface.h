// What a smoothed mesh's face object answers about its smoothed surface: the
// uvw of a map channel at a point of a base face, with its derivatives.
#pragma once
#include "framework/base/Matrix.h"

namespace TUtils {

class SmoothedFaceInterface {
public:
  virtual ~SmoothedFaceInterface() = default;
  // The uvw of channel position `channel` at the barycentric point of base
  // face `face`; `derivs`, when not null, receives the uvw-derivative matrix
  // (the identity when the face has no data for the channel).
  virtual void getUVW(Vector& uvw, int face, const Vector& bary, int channel, void* unused, Matrix* derivs) = 0;
};

}  // namespace TUtils
