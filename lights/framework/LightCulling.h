// The parts through which the core culls lights against regions bounded by
// planes: AcceleratedLightInterface (bounding planes of everything a light
// reaches, the side of a plane, the distance range to it) and
// AcceleratedSpotLightInterface, which answers the first three for lights
// whose reach is a cone (apex, unit axis, full opening angle).
//
// Threads: the queries only read the light's frame state.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"

namespace TUtils {

// n . p + d > 0 on the positive side.
struct Plane {
  float nx = 0, ny = 0, nz = 0, d = 0;
  Vector normal() const { return Vector(nx, ny, nz); }
};

class AcceleratedLightInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_ACCEL_LIGHT; }
  const char* getName() override { return "EXT_ACCEL_LIGHT"; }
  // Appends the planes of a convex volume holding everything the light reaches.
  virtual void getBoundingPlanes(Table<Plane>& planes) = 0;
  // 1: all the light reaches is on the positive side; -1 on the negative; 0 otherwise.
  virtual int planeSide(const Plane& plane) = 0;
  // (near, far) distances from the light's origin between which it reaches
  // the positive side of the plane.
  virtual void getDistanceRange(float range[2], const Plane& plane) = 0;
  virtual void prepareQueries(int flag) {}
  virtual int containsPoint(const Vector& p) { return 1; }
};

class AcceleratedSpotLightInterface : public AcceleratedLightInterface {
public:
  void getBoundingPlanes(Table<Plane>& planes) override;
  int planeSide(const Plane& plane) override;
  void getDistanceRange(float range[2], const Plane& plane) override;
  // Apex, unit axis and full opening angle (radians) of the cone.
  virtual void getCone(Vector& apex, Vector& axis, float& angle) = 0;
};

}  // namespace TUtils
