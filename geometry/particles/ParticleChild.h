// One particle's shape as a leaf primitive of the ray server: the children a
// particle top primitive (ParticleTopPrimitive) generates and registers when
// it expands. StaticSphere/MovingSphere, StaticDisk/MovingDisk (camera-facing
// points) and StaticStreak/MovingStreak (camera-facing streaks) share this
// body over their shape policy (ParticleChildShapes.h).
//
// A child answers its ray tests, normals, bounds and splits; its owner (set
// when the top primitive registers it) is the top primitive, which answers
// every shading question through the framework defaults. The identity a ray
// skips and a hit reports is the child's id. Streak hits keep the position
// along the streak (0 at the particle, 1 at the tail's end) in coords[0].
// Normals are the geometric ones (a sphere's is not normalised: its length is
// the radius); the shading normal is the same. Children come from their
// class's locked pool; every query only reads, so any number of render threads
// may call them.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/particles/ParticleChildShapes.h"

#include <cstddef>

namespace TUtils {

struct RayPacket;
struct RayPacketHits;

template <class Shape>
class ParticleChild : public DynamicPrimitive<typename Shape::Box> {
public:
  using Box = typename Shape::Box;
  using State = typename Shape::State;
  static constexpr bool moving = Shape::moving;
  static constexpr int typeCode = Shape::type;
  static constexpr int hitResult = 1;

  static void* operator new(size_t);
  static void operator delete(void* p);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(ParticleChild)); }
  int intersect(RayRecord& ray) override;
  int intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts, const double* ends,
                      const uint8_t* lanes, int count) override;
  Vector getGNormal(const RayRecord& ray) const override;
  // The packet forms take the packet's RayPacketHits as their third argument.
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) override;
  Vector* getNormal(Vector* result, const RayRecord& ray) override {
    *result = getGNormal(ray);
    return result;
  }
  int getType() const override { return typeCode; }
  void getBBox(Box& box) const override { shape.bounds(box); }
  int isSplittable() override { return Shape::splitAlways; }
  void split(int dim, float position, Box& left, Box& right) override { shape.split(dim, position, left, right); }

  Shape shape;
  ParticleChild* next = nullptr;  // the top primitive's list of children

private:
  // The test of one ray against the state at its time; false on a miss.
  bool hitAt(const double origin[3], const Vector& dir, float time, const ParticleRaySpan& span, bool single,
             double& distance, float& along) const;
  // The normal of a hit at distance t along the ray.
  Vector normalAt(const double origin[3], const Vector& dir, float time, double t) const;
};

using StaticSphere = ParticleChild<StaticSphereShape>;
using MovingSphere = ParticleChild<MovingSphereShape>;
using StaticDisk = ParticleChild<StaticDiskShape>;
using MovingDisk = ParticleChild<MovingDiskShape>;
using StaticStreak = ParticleChild<StaticStreakShape>;
using MovingStreak = ParticleChild<MovingStreakShape>;

extern template class ParticleChild<StaticSphereShape>;
extern template class ParticleChild<MovingSphereShape>;
extern template class ParticleChild<StaticDiskShape>;
extern template class ParticleChild<MovingDiskShape>;
extern template class ParticleChild<StaticStreakShape>;
extern template class ParticleChild<MovingStreakShape>;

}  // namespace TUtils
