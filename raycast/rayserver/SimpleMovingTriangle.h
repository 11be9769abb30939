// The default ray server's record of a triangle moving linearly between two
// times: who added it, its identifier, its vertices at time0 and at time1.
// Until the motion-blur tree is built the nine floats of each time are the
// three vertices; the build rewrites them as p0, p1 - p0, p2 - p0, the form
// every later operation reads. Records live in the motion-blur tree's storage.
//
// A triangle whose interval is not a positive length (time1 <= time0, or a
// time that is not a number) does not move: it stays at its time0 position
// for every ray time, instead of dividing by its zero shutter length.
#pragma once
#include "platform/core/TeskRayServer.h"

namespace TeskRaycast {

using namespace TUtils;

class SimpleMovingTriangle : public GenericPrimitive {
public:
  static constexpr int typeCode = 512;

  int getRecordSize() const override { return int(sizeof(SimpleMovingTriangle)); }
  // e1 x e2 with the edges interpolated at the ray's time (edge form).
  Vector getGNormal(const RayRecord& ray) const override;
  int intersect(RayRecord&) override { return 0; }
  int getType() const override { return typeCode; }

  bool isStatic() const { return !(time1 > time0); }
  // Fraction of the way from time0 to time1 at time t (single precision);
  // 0 for a triangle that does not move.
  float fraction(float t) const { return isStatic() ? 0.0f : (t - time0) / (time1 - time0); }
  // Whether a ray at time t may see the triangle.
  bool activeAt(float t) const { return isStatic() || !((double(t) - time1) * (double(t) - time0) > 0); }

  float p[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // at time0
  float q[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // at time1
  float time0 = 0, time1 = 1;
};

}  // namespace TeskRaycast
