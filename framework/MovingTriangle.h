// A motion-blurred triangle: vertex k is at a[k] + r[k] * time, and the
// triangle exists for times in [t0, t1). Taken from its class pool (120
// bytes) and returned by its creator's PrimitiveList, like StaticTriangle.
#pragma once
#include "framework/TrianglePrimitive.h"

#include <cstddef>

namespace TUtils {

class MovingTriangle : public TrianglePrimitive<MovingTriangle, MovingBox> {
public:
  static constexpr int typeCode = 0x500;
  static constexpr bool moves = true;

  static void* operator new(size_t);
  static void operator delete(void* p);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;

  void getBBox(MovingBox& box) const override;
  // Codes 0-2 clip along that axis of the time-zero positions, 4-6 along axis
  // code - 4 of the motions; other codes give two empty boxes.
  void split(int code, float position, MovingBox& left, MovingBox& right) override;

  // Fills a, r and the interval from the vertex positions at t0 and at t1.
  void setFromEnds(const Vector p0[3], const Vector p1[3], float t0, float t1);
  Vector position(int k) const { return Vector(a[3 * k], a[3 * k + 1], a[3 * k + 2]); }
  Vector motion(int k) const { return Vector(r[3 * k], r[3 * k + 1], r[3 * k + 2]); }
  Vector vertexAt(int k, float time) const {
    return Vector(a[3 * k] + r[3 * k] * time, a[3 * k + 1] + r[3 * k + 1] * time, a[3 * k + 2] + r[3 * k + 2] * time);
  }

  // The triangle exists for times in [t0, t1) (never at a time that is not a number).
  bool existsAt(float time) const { return time >= t0 && time < t1; }
  void cornersAt(float time, Vector c[3]) const {
    for (int k = 0; k < 3; k++) c[k] = vertexAt(k, time);
  }

  float t0, t1;
  float a[9];  // positions extrapolated to time 0
  float r[9];  // motion per unit time
  GenericPrimitive* next = nullptr;
};

extern template class TrianglePrimitive<MovingTriangle, MovingBox>;

}  // namespace TUtils
