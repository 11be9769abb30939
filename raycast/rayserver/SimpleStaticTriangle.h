// The default ray server's own record of a static triangle: who added it, its
// identifier and its three vertices. Records live in the static triangle
// tree's storage blocks; every slot of a block is a constructed triangle.
#pragma once
#include "platform/core/TeskRayServer.h"

namespace TeskRaycast {

using namespace TUtils;

// e1 x e2 with each component formed in double precision, stored as floats.
inline Vector triangleNormal(const Vector& e1, const Vector& e2) {
  return Vector(float(double(e1.y) * e2.z - double(e1.z) * e2.y), float(double(e1.z) * e2.x - double(e1.x) * e2.z),
                float(double(e1.x) * e2.y - double(e1.y) * e2.x));
}

class SimpleStaticTriangle : public GenericPrimitive {
public:
  static constexpr int typeCode = 256;

  int getRecordSize() const override { return int(sizeof(SimpleStaticTriangle)); }
  // (p1 - p0) x (p2 - p0), each component formed in double precision.
  Vector getGNormal(const RayRecord& ray) const override;
  // The same without the virtual call (the servers' hit refinement).
  Vector normal() const {
    const Vector p0 = vertex(0);
    return triangleNormal(vertex(1) - p0, vertex(2) - p0);
  }
  // Triangles are tested only by their tree.
  int intersect(RayRecord& ray) override { return 0; }
  int getType() const override { return typeCode; }

  Vector vertex(int i) const { return Vector(p[3 * i], p[3 * i + 1], p[3 * i + 2]); }

  float p[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // p0, p1, p2 (x y z each)
};

}  // namespace TeskRaycast
