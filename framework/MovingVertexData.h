// The set-up of a moving record of three vertices (the vertex data of a
// MovingTriangle) for linear motion between two motion samples.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class MovingTriangle;

class MovingVertexData {
public:
  // Stores t0 and t1, the rates R = (p1 - p0) / (t1 - t0) and the positions
  // extrapolated to time 0, A = p0 - R * t0. Equal times give zero rates
  // (the vertices stand still at p0) rather than a division by zero.
  static void initLinear(MovingTriangle& record, const Vector p0[3], const Vector p1[3], float t0, float t1);
};

}  // namespace TUtils
