// What the static and the moving triangle share: the whole hit protocol
// (single rays, packets, normals), written once over how the corners are
// read at a ray's time. Derived answers the policy:
//   bool existsAt(float time) const       whether the triangle is there at time
//   void cornersAt(float time, Vector c[3]) const   its corners at time
//   static constexpr bool moves           false: the corners are read once a packet
// and typeCode, its primitive type. It holds the data (its pool element's
// layout is its own); this base adds none. The bodies are in
// TrianglePrimitiveBody.h, instantiated once by each triangle's source.
#pragma once
#include "framework/DynamicPrimitive.h"

namespace TUtils {

template <class Derived, class Box>
class TrianglePrimitive : public BunchPrimitive<Box> {
public:
  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(Derived)); }
  int getType() const override { return Derived::typeCode; }
  int isSplittable() override { return 1; }
  Vector getGNormal(const RayRecord& ray) const override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  int intersect(RayRecord& ray) override;
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override;

private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
  Vector normalAt(float time) const;
};

}  // namespace TUtils
