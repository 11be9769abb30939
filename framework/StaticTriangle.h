// A triangle with three fixed vertices, in the space in which rays are
// traced: what a geometry primitive expands into for the ray server. Taken
// from its class pool (80 bytes), never destroyed through the protocol: its
// creator's PrimitiveList returns it to the pool. Hits are reported with the
// face index as hit identifier; shading questions go to the owner.
#pragma once
#include "framework/DynamicPrimitive.h"

#include <cstddef>

namespace TUtils {

class StaticTriangle : public BunchPrimitive<StaticBox> {
public:
  static constexpr int typeCode = 0x300;

  static void* operator new(size_t);
  static void operator delete(void* p);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(StaticTriangle)); }
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  int intersect(RayRecord& ray) override;
  int getType() const override { return typeCode; }
  void getBBox(StaticBox& box) const override;
  int isSplittable() override { return 1; }
  // Clips the triangle at the plane axis = position into two boxes.
  void split(int axis, float position, StaticBox& left, StaticBox& right) override;
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override;

  Vector vertex(int k) const { return Vector(p[3 * k], p[3 * k + 1], p[3 * k + 2]); }
  void setVertices(const Vector& a, const Vector& b, const Vector& c);

  float p[9];  // P0, P1, P2
  GenericPrimitive* next = nullptr;  // the creator's list, newest first
};

}  // namespace TUtils
