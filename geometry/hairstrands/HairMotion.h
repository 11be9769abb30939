// The two kinds of hair geometry the strand and segment primitives share one
// body over: StaticHairMotion (vertex arrays at rest, StaticBox bounds) and
// MovingHairMotion (base arrays extrapolated to time 0 plus velocities over
// a time range, MovingBox bounds). Each names its arrays, evaluates a vertex
// at a ray's time, and builds, clips and splits boxes from vertex corners.
// The arrays belong to the strand's parent; these only read them.
#pragma once
#include "framework/PrimitivePools.h"
#include "framework/base/Box.h"
#include "geometry/hairstrands/HairRibbon.h"

namespace TUtils {

// Adds the four corners P +- A +- B of a vertex, in the order (+,+), (-,-),
// (+,-), (-,+); false, adding nothing, when a value is not finite.
bool addHairCorners(StaticBox& box, const Vector& p, const Vector& a, const Vector& b);
// Each minimum the larger, each maximum the smaller of the two.
void clipHairBox(StaticBox& box, const StaticBox& by);

struct StaticHairMotion {
  using Box = StaticBox;
  static constexpr bool moving = false;
  static constexpr int segmentType = 2336, strandType = 2337;
  static constexpr PrimitivePoolIndex segmentPool = poolStaticHairSegmentLine, strandPool = poolStaticHairStrand;

  struct Arrays {
    const Vector* points = nullptr;
    const Vector* side1 = nullptr;
    const Vector* side2 = nullptr;

    bool activeAt(float) const { return true; }
    HairVertex at(int k, float) const { return {points[k], side1[k], side2[k]}; }
    // The box's start: empty.
    Box emptyBox() const { return Box(); }
    // Adds vertex k's corners; false when it is not finite.
    bool addVertex(Box& box, int k) const { return addHairCorners(box, points[k], side1[k], side2[k]); }
  };

  static bool isEmpty(const Box& box) { return box.isEmpty(); }
  static void clip(Box& box, const Box& by) { clipHairBox(box, by); }
  // The box cut at the plane axis = x, both halves kept whole otherwise.
  static void cut(const Box& box, int axis, float x, Box& left, Box& right);
  // The ribbon between vertices i and i + 1 split at the plane axis = x: the
  // eight corners on each side and every crossing of two corners on either
  // side, so each half holds all of the segment's hull that lies there (the
  // long edges alone miss what the end caps cut off).
  static void splitSegment(const Arrays& arrays, int i, int axis, float x, Box& left, Box& right);
};

struct MovingHairMotion {
  using Box = MovingBox;
  static constexpr bool moving = true;
  static constexpr int segmentType = 4128, strandType = 4129;
  static constexpr PrimitivePoolIndex segmentPool = poolMovingHairSegmentLine, strandPool = poolMovingHairStrand;

  struct Arrays {
    float t0 = 0, t1 = 0;
    const Vector* points = nullptr;  // base values, extrapolated to time 0
    const Vector* side1 = nullptr;
    const Vector* side2 = nullptr;
    const Vector* pointVelocities = nullptr;
    const Vector* side1Velocities = nullptr;
    const Vector* side2Velocities = nullptr;

    // Times at t0 or t1 are inside.
    bool activeAt(float time) const { return !((time - t0) * (time - t1) > 0); }
    HairVertex at(int k, float time) const {
      return {points[k] + pointVelocities[k] * time, side1[k] + side1Velocities[k] * time,
              side2[k] + side2Velocities[k] * time};
    }
    HairVertex velocity(int k) const { return {pointVelocities[k], side1Velocities[k], side2Velocities[k]}; }
    HairVertex base(int k) const { return {points[k], side1[k], side2[k]}; }
    Box emptyBox() const;
    bool addVertex(Box& box, int k) const;
  };

  static bool isEmpty(const Box& box) { return box.isEmpty() || !(box.t0 <= box.t1); }
  // The later start, the earlier end, both boxes clipped.
  static void clip(Box& box, const Box& by);
  // Dimension a cuts box a / 4 (0 positions, 1 velocities) on axis a % 4.
  static void cut(const Box& box, int a, float x, Box& left, Box& right);
  // As the static split, each corner with its position and velocity; a
  // crossing's time is interpolated like them.
  static void splitSegment(const Arrays& arrays, int i, int a, float x, Box& left, Box& right);
};

}  // namespace TUtils
