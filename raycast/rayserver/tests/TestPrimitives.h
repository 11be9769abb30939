// Primitives for the dynamic raycasters' tests: spheres (fixed or moving
// linearly over [0, 1]) and clusters of spheres that expand on demand. A
// cluster's children are made from its seed, so the same spheres can be
// listed for a brute-force scan without expanding anything.
#pragma once
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskRayServer.h"

#include <atomic>
#include <vector>

namespace TeskRaycast {

using namespace TUtils;

struct SphereSpec {
  Vector center;    // at time 0
  float radius;
  Vector velocity;  // per unit of ray time
};

class TestSphere : public GenericPrimitive {
public:
  static constexpr int typeCode = 4000;
  static constexpr int resultCode = 1;

  explicit TestSphere(const SphereSpec& s) : spec(s) {}
  int getRecordSize() const override { return int(sizeof(TestSphere)); }
  Vector getGNormal(const RayRecord& ray) const override;
  // Nearest root strictly inside the test interval and nearer than the held hit.
  int intersect(RayRecord& ray) override;
  int getType() const override { return typeCode; }
  void getBBox(StaticBox& box) const override;
  void getBBox(MovingBox& box) const override;
  int isSplittable() override { return 1; }
  void split(int dim, float position, StaticBox& left, StaticBox& right) override;
  void split(int dim, float position, MovingBox& left, MovingBox& right) override;

  SphereSpec spec;
};

class TestCluster : public GenericPrimitive, public PrimitiveExpander {
public:
  // count spheres of radius up to maxRadius inside a cube of side `size` at corner.
  TestCluster(unsigned seed, int count, const Vector& corner, float size, float maxRadius, float speed);
  ~TestCluster() override;

  int getRecordSize() const override { return int(sizeof(TestCluster)); }
  Vector getGNormal(const RayRecord&) const override { return Vector(0, 0, 0); }
  int intersect(RayRecord&) override { return 0; }
  int getType() const override { return 0; }
  void getBBox(StaticBox& box) const override { box = bounds; }
  void getBBox(MovingBox& box) const override { box = movingBounds; }
  int isSplittable() override { return 0; }
  void split(int dim, float position, StaticBox& left, StaticBox& right) override;
  void split(int dim, float position, MovingBox& left, MovingBox& right) override;

  int64_t expand(int threadIndex, DynamicRaycasterBase* raycaster) override;
  int64_t collapse(int threadIndex, DynamicRaycasterBase* raycaster) override;

  const std::vector<SphereSpec>& specs() const { return childSpecs; }
  static int liveChildren() { return live.load(); }

private:
  std::vector<SphereSpec> childSpecs;
  std::vector<TestSphere*> children;
  StaticBox bounds;
  MovingBox movingBounds;
  static std::atomic<int> live;
};

// Cuts a box at a plane into the parts below and above.
void cutBox(const StaticBox& box, int axis, float position, StaticBox& left, StaticBox& right);
void cutMovingBox(const MovingBox& box, int code, float position, MovingBox& left, MovingBox& right);

// The nearest hit over all spheres in [minDistance, maxDistance] at the ray's time.
struct SphereBruteForce {
  std::vector<TestSphere> spheres;
  void add(const SphereSpec& s) { spheres.emplace_back(s); }
  // Distance of the nearest hit, or -1.
  double nearest(const RayRecord& ray) const;
};

}  // namespace TeskRaycast
