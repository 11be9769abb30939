// A triangle with three fixed vertices, in the space in which rays are
// traced: what a geometry primitive expands into for the ray server. Taken
// from its class pool (80 bytes), never destroyed through the protocol: its
// creator's PrimitiveList returns it to the pool. Hits are reported with the
// face index as hit identifier; shading questions go to the owner.
#pragma once
#include "framework/TrianglePrimitive.h"

#include <cstddef>

namespace TUtils {

class StaticTriangle : public TrianglePrimitive<StaticTriangle, StaticBox> {
public:
  static constexpr int typeCode = 0x300;
  static constexpr bool moves = false;

  static void* operator new(size_t);
  static void operator delete(void* p);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;

  void getBBox(StaticBox& box) const override;
  // Clips the triangle at the plane axis = position into two boxes.
  void split(int axis, float position, StaticBox& left, StaticBox& right) override;

  bool existsAt(float) const { return true; }
  void cornersAt(float, Vector c[3]) const {
    for (int k = 0; k < 3; k++) c[k] = vertex(k);
  }
  Vector vertex(int k) const { return Vector(p[3 * k], p[3 * k + 1], p[3 * k + 2]); }
  void setVertices(const Vector& a, const Vector& b, const Vector& c);

  float p[9];  // P0, P1, P2
  GenericPrimitive* next = nullptr;  // the creator's list, newest first
};

extern template class TrianglePrimitive<StaticTriangle, StaticBox>;

}  // namespace TUtils
