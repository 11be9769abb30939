// The moving-bounds helpers against points sampled along the motion: a
// rebased record still holds every point it held, at every time, and no
// more than it must; each side of a cut segment holds every sampled point on
// its side of the plane, in both precisions and for either crossing time.
#include "geometry/treekit/MotionBounds.h"
#include "geometry/treekit/TreeBuildHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace TUtils {
namespace {

// Whether the point x at time t lies in b (relative to its velocity), with
// a slack of tolerance.
bool holds(const MotionBounds& b, const double x[3], double t, double tolerance) {
  // The tolerance widens the time interval as well, so a sample taken at exactly t0 or t1 is not
  // lost to rounding. Outside the interval nothing is held, wherever the point lies.
  if (t < b.t0 - tolerance || t > b.t1 + tolerance) return false;
  for (int a = 0; a < 3; a++) {
    // The box is fixed in a frame that moves with the velocity and coincides with world space at
    // time 0, not at t0. With velocity 3, a point at 3.1 at time 1 has the box coordinate 0.1.
    const double c = x[a] - double(b.velocity[a]) * t;
    if (c < b.box.pmin[a] - tolerance || c > b.box.pmax[a] + tolerance) return false;
  }
  return true;
}

TEST(MotionBounds, RebasedRecordsHoldTheSamePointsAtEveryTime) {
  struct Case {
    const char* name;
    Vector velocity, w;
    StaticBox box;
    float t0, t1;
  } cases[] = {
      {"still to moving", Vector(0, 0, 0), Vector(1, -2, 0.5f), StaticBox(Vector(-1, -1, -1), Vector(1, 1, 1)), 0, 1},
      {"moving to still", Vector(3, 0, -1), Vector(0, 0, 0), StaticBox(Vector(0, 0, 0), Vector(0.1f, 2, 0.5f)), 0, 1},
      {"same velocity", Vector(1, 1, 1), Vector(1, 1, 1), StaticBox(Vector(2, 2, 2), Vector(3, 3, 3)), 0.25f, 0.75f},
      {"part of the shutter", Vector(-5, 4, 0), Vector(1, 0, 2), StaticBox(Vector(-1, 0, 1), Vector(0, 1, 2)), 0.4f, 0.6f},
      {"negative times", Vector(2, 0, 0), Vector(-1, 0, 0), StaticBox(Vector(0, 0, 0), Vector(1, 1, 1)), -0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionBounds b;
    b.velocity = c.velocity;
    b.box = c.box;
    b.t0 = c.t0;
    b.t1 = c.t1;
    // In "moving to still", x runs over 0 .. 0.1 at velocity 3 for times 0 .. 1, so at rest the
    // box must span 0 .. 3.1. In "negative times" the relative velocity is 3 over -0.5 .. 0.5,
    // which turns 0 .. 1 into -1.5 .. 2.5.
    const MotionBounds r = rebaseMovingBox(b, c.w);
    EXPECT_EQ(r.t0, b.t0);
    EXPECT_EQ(r.t1, b.t1);
    for (int a = 0; a < 3; a++) EXPECT_EQ(r.velocity[a], c.w[a]);
    // Every corner of the box, moving with the old velocity, at 11 times.
    double reachedMin[3] = {1e30, 1e30, 1e30}, reachedMax[3] = {-1e30, -1e30, -1e30};
    for (int k = 0; k <= 10; k++) {
      const double t = c.t0 + (c.t1 - c.t0) * k / 10.0;
      // Bit a of the corner number picks the upper side on axis a: corner 5 (binary 101) is at the
      // maximum in x and z and at the minimum in y.
      for (int corner = 0; corner < 8; corner++) {
        double x[3];
        for (int a = 0; a < 3; a++)
          x[a] = double((corner >> a) & 1 ? c.box.pmax[a] : c.box.pmin[a]) + double(c.velocity[a]) * t;
        EXPECT_TRUE(holds(r, x, t, 1e-5)) << "corner " << corner << " at " << t;
        for (int a = 0; a < 3; a++) {
          const double rel = x[a] - double(c.w[a]) * t;
          reachedMin[a] = std::min(reachedMin[a], rel);
          reachedMax[a] = std::max(reachedMax[a], rel);
        }
      }
    }
    // No larger than the motion needs: the extremes lie at the ends of the times.
    for (int a = 0; a < 3; a++) {
      // Being held is not enough, since a box far too large would pass that check too. A corner's
      // offset is linear in time and both end times are sampled, so the sampled extremes are the
      // true ones.
      EXPECT_NEAR(r.box.pmin[a], reachedMin[a], 1e-5) << "axis " << a;
      EXPECT_NEAR(r.box.pmax[a], reachedMax[a], 1e-5) << "axis " << a;
    }
  }
}

TEST(MotionBounds, MergedRecordsCoverBoth) {
  MotionBounds a, b;
  a.box = StaticBox(Vector(0, 0, 0), Vector(1, 1, 1));
  a.t0 = 0.2f;
  a.t1 = 0.5f;
  b.box = StaticBox(Vector(-1, 0.5f, 0.5f), Vector(0.5f, 2, 0.75f));
  b.t0 = 0.4f;
  b.t1 = 0.9f;
  // The times overlap only in 0.4 .. 0.5, yet the union must run from 0.2 to 0.9. The comparisons
  // below are exact because a union picks existing values and computes no new ones.
  mergeBounds(a, b);
  EXPECT_EQ(a.box.pmin, Vector(-1, 0, 0));
  EXPECT_EQ(a.box.pmax, Vector(1, 2, 1));
  EXPECT_EQ(a.t0, 0.2f);
  EXPECT_EQ(a.t1, 0.9f);
  // A default-constructed record must be neutral in a merge. If it counted as a box at the origin,
  // the y minimum would come out as 0 instead of b's 0.5.
  MotionBounds empty;
  mergeBounds(empty, b);
  EXPECT_EQ(empty.box.pmin, b.box.pmin);
  EXPECT_EQ(empty.t1, b.t1);
}

// A moving triangle's nine segments cut at planes of every dimension: each
// side holds every sampled point of the segments on its side.
template <class Real>
void checkClippedSides(CrossingTime crossing, const char* what) {
  SCOPED_TRACE(what);
  // The fixed seed makes a failing trial repeatable, and the numbers are drawn as float for either
  // Real, so both precisions are tried on the same triangles.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int trial = 0; trial < 200; trial++) {
    Real p0[3][3], p1[3][3];
    for (int i = 0; i < 3; i++)
      for (int a = 0; a < 3; a++) {
        p0[i][a] = Real(unit(rng));
        p1[i][a] = p0[i][a] + Real(unit(rng) * 0.5f);
      }
    // With unit in -1 .. 1, ta falls in 0 .. 0.5 and tb in 0.5 .. 1, so the segments never run
    // backwards in time.
    const Real ta = Real(0.5f * (unit(rng) + 1) * 0.5f), tb = Real(0.5f + 0.5f * (unit(rng) + 1) * 0.5f);
    Real at[3][3], bt[3][3];
    for (int i = 0; i < 3; i++)
      for (int a = 0; a < 3; a++) {
        at[i][a] = p0[i][a] + (p1[i][a] - p0[i][a]) * ta;
        bt[i][a] = p0[i][a] + (p1[i][a] - p0[i][a]) * tb;
      }
    // The plane moves with frame while the resulting boxes are relative to own. Drawing them
    // separately exposes any mix-up of the two velocities.
    const Vector frame(unit(rng), unit(rng), unit(rng));
    const Vector own(unit(rng), unit(rng), unit(rng));
    for (int dim = 0; dim < 4; dim++) {
      // Dimension 3 cuts time itself. Halfway between ta and tb the plane crosses the three vertex
      // paths, while the edges at ta and tb lie wholly on one side.
      const float position = dim < 3 ? unit(rng) * 0.5f : float(ta + (tb - ta) * Real(0.5f));
      // Each dimension starts with new records, which then gather the parts of all nine segments.
      // The velocity is set before the first clip because the boxes have meaning only relative to
      // it.
      MotionBounds lower, upper;
      lower.velocity = upper.velocity = own;
      struct Segment {
        const Real *p, *q;
        Real tp, tq;
      };
      std::vector<Segment> segments;
      for (int i = 0; i < 3; i++) {
        // Per vertex: the triangle's edge at ta, the same edge at tb, and the vertex's path
        // between the two times.
        segments.push_back(Segment{at[i], at[(i + 1) % 3], ta, ta});
        segments.push_back(Segment{bt[i], bt[(i + 1) % 3], tb, tb});
        segments.push_back(Segment{at[i], bt[i], ta, tb});
      }
      for (const Segment& s : segments)
        clipFaceBounds<Real>(s.p, s.tp, s.q, s.tq, dim, position, frame, lower, upper, crossing);
      for (const Segment& s : segments)
        for (int k = 0; k <= 64; k++) {
          const double u = k / 64.0;
          double x[3];
          for (int a = 0; a < 3; a++) x[a] = double(s.p[a]) + (double(s.q[a]) - double(s.p[a])) * u;
          const double t = double(s.tp) + (double(s.tq) - double(s.tp)) * u;
          // The same coordinate the cut uses: the position relative to the moving plane, or the
          // time for dimension 3.
          const double c = dim < 3 ? x[dim] - double(frame[dim]) * t : t;
          const double slack = 1e-5;
          // Samples nearer to the plane than the slack are checked on neither side, since rounding
          // could put them on either.
          if (c <= position - slack) {
            EXPECT_TRUE(holds(lower, x, t, 1e-4)) << "trial " << trial << " dim " << dim;
          }
          if (c >= position + slack) {
            EXPECT_TRUE(holds(upper, x, t, 1e-4)) << "trial " << trial << " dim " << dim;
          }
        }
      // Stops the flood of messages after the first bad dimension. HasFailure covers the whole
      // running test, so after a failure the later calls also end at their first dimension.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(MotionBounds, ClippedSidesHoldTheirPartsOfTheSegments) {
  checkClippedSides<float>(CrossingTime::atPlane, "single precision, crossing at the plane's time");
  checkClippedSides<float>(CrossingTime::interpolated, "single precision, interpolated crossing time");
  checkClippedSides<double>(CrossingTime::atPlane, "double precision, crossing at the plane's time");
  checkClippedSides<double>(CrossingTime::interpolated, "double precision, interpolated crossing time");
}

TEST(TreeBuildHelpers, DepthJitterFractionsStayNearOneHalfAndRepeatPerDepth) {
  for (int depth : {0, 1, 7, 60, 4096}) {
    SCOPED_TRACE(depth);
    // Two generators of the same depth must agree step by step, so a fraction may depend only on
    // the depth and on how many were drawn before.
    DepthJitter a(depth), b(depth);
    for (int i = 0; i < 4; i++) {
      const float f = a.nextFraction();
      EXPECT_EQ(f, b.nextFraction());
      EXPECT_LE(std::fabs(f - 0.5f), 5e-5f);
    }
  }
}

TEST(TreeBuildHelpers, PaddedBoundsAreStrictlyLargerOnEverySide) {
  // The first box has no size, so padding in proportion to the size alone would add nothing. The
  // second reaches 1e6, where neighbouring floats are 0.0625 apart and a tiny fixed padding would
  // be rounded away.
  for (const StaticBox& box : {StaticBox(Vector(0, 0, 0), Vector(0, 0, 0)), StaticBox(Vector(-3, 1e-8f, 5), Vector(7, 2, 1e6f))}) {
    StaticBox padded = box;
    padTreeBounds(padded);
    for (int a = 0; a < 3; a++) {
      EXPECT_LT(padded.pmin[a], box.pmin[a]);
      EXPECT_GT(padded.pmax[a], box.pmax[a]);
    }
  }
}

}  // namespace
}  // namespace TUtils
