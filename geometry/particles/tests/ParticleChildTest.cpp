// The six particle children driven one by one: their ray tests against the
// double-precision references (hit distance within 1e-5, normals, the
// streak's surface coordinate), the cases at the edges (tangent, rim,
// inside start, behind, parallel, skipped, outside the time range), their
// boxes at random times and the halves of their splits.
#include "geometry/particles/tests/ParticleTestSupport.h"
#include "platform/core/TeskRayPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ParticleTest {
namespace {

// Builds static and moving spheres, disks and streaks from hand-made end records and checks what
// their ray tests, normals, boxes and splits answer. A child first gets its id from Held, then its
// geometry from shape.init, and only then is it intersected, because a hit reports that id.
// checkCase holds a single ray to both a hand-written outcome and a reference computed in the
// test, while checkMovingBox compares a child's box with its own state at sampled times.
// checkPacket takes the single-ray answers as its truth, so a failure there means most when the
// single-ray tests pass.
constexpr double distanceTolerance = 1e-5;

// Sets only the centre and the radius; the other fields keep the defaults of ParticleChildEnd.
ParticleChildEnd sphereEnd(const Vector& c, float r) {
  ParticleChildEnd e;
  e.point = c;
  e.size = r;
  return e;
}

// The facing direction may have any length: the disk test passes (0, 0, -3) and expects the normal
// (0, 0, -1).
ParticleChildEnd diskEnd(const Vector& c, const Vector& facing, float r) {
  ParticleChildEnd e = sphereEnd(c, r);
  e.dir = facing;
  return e;
}

// The tail's extent comes from length alone, not from the length of dir: dir (3, 0, 0) with length
// 2 ends 2 past the particle. The half-width w travels in size, the field that holds the radius
// for spheres and disks.
ParticleChildEnd streakEnd(const Vector& start, const Vector& dir, float length, const Vector& view, float w) {
  ParticleChildEnd e;
  e.point = start;
  e.dir = dir;
  e.length = length;
  e.view = view;
  e.size = w;
  return e;
}

// A child on the stack, as the primitives' owner would register it.
template <class Child>
struct Held {
  Child child;
  // The id must not be zero, since checkPacket uses a skipTag of 0 for the rays that skip nothing.
  explicit Held(int id = 7) { child.id = id; }
};

// One row of a table: the ray, the distance range it may hit in, and the outcome worked out by
// hand. The name appears in the failure message through SCOPED_TRACE.
struct RayCase {
  const char* name;
  Vector origin, dir;
  float time;
  double tmin, tmax;
  bool hit;
};

// Runs the ray on the child and the reference; both agree on the hit, the
// distance, and the child records itself and its id.
template <class Child, class Reference>
void checkCase(Child& child, const RayCase& c, Reference reference) {
  // The reference is any callable that takes the ray and returns the hit distance, or a negative
  // number for a miss.
  SCOPED_TRACE(c.name);
  RayRecord ray = makeRay(c.origin, c.dir, c.time, c.tmin, c.tmax);
  // Evaluated before the child's test, which writes its hit into the same ray.
  const double expected = reference(ray);
  // Checks the table row itself, so a wrong expectation shows up apart from a wrong child.
  EXPECT_EQ(expected >= 0, c.hit) << "the reference";
  const int result = child.intersect(ray);
  // A failed ASSERT leaves only this function; the caller's loop goes on to its next row.
  ASSERT_EQ(result != 0, c.hit);
  // After a miss there is no distance, primitive or tag to compare.
  if (!c.hit) return;
  EXPECT_NEAR(ray.hit.distance, expected, distanceTolerance);
  EXPECT_EQ(ray.hit.primitive, &child);
  EXPECT_EQ(ray.hit.surfaceTag, child.id);
  // The same ray once more, skipping the child, misses it.
  RayRecord again = makeRay(c.origin, c.dir, c.time, c.tmin, c.tmax);
  // A fresh ray is needed here: the first one already holds a hit at this distance, and a moving
  // sphere turns down an equal distance, so a miss would not prove that the skip works.
  again.skipTag = child.id;
  EXPECT_EQ(child.intersect(again), 0);
}

TEST(ParticleChildren, StaticSphereAgainstTheAnalyticSphere) {
  const Vector c(0, 0, 5);
  // The unit sphere spans z = 4 to 6 on the axis, which gives the limits: tmax 3.9 stops short of
  // the near side, tmin 4.5 leaves only the far side at 6, and tmin 6.1 leaves nothing. The
  // tangent ray at x = 1 touches at one point and counts as a hit.
  const RayCase cases[] = {
      {"front", Vector(0.3f, -0.2f, 0), Vector(0, 0, 1), 0, 0, 1e18, true},
      {"oblique, non-unit direction", Vector(-3, 1, 0), Vector(1.2f, -0.4f, 2.0f), 0, 0, 1e18, true},
      {"tangent", Vector(1, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, true},
      {"just past the rim", Vector(1.001f, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, false},
      {"inside start: far side", Vector(0, 0, 5), Vector(0, 0.6f, 0.8f), 0, 0, 1e18, true},
      {"tmin past the near side: far side", Vector(0, 0, 0), Vector(0, 0, 1), 0, 4.5, 1e18, true},
      {"behind", Vector(0, 0, 0), Vector(0, 0, -1), 0, 0, 1e18, false},
      {"beyond tmax", Vector(0, 0, 0), Vector(0, 0, 1), 0, 0, 3.9, false},
      {"tmin past the far side", Vector(0, 0, 0), Vector(0, 0, 1), 0, 6.1, 1e18, false},
  };
  Held<StaticSphere> s;
  s.child.shape.init(sphereEnd(c, 1));
  for (const RayCase& k : cases) {
    checkCase(s.child, k, [&](const RayRecord& r) { return refSphere(r, c, 1); });
    RayRecord ray = makeRay(k.origin, k.dir, 0, k.tmin, k.tmax);
    // The intersect call is needed for more than its result: it fills the hit that getGNormal and
    // getNormal read below.
    if (!k.hit || !s.child.intersect(ray)) continue;
    // The normal is the hit point minus the centre: as long as the radius.
    const Vector n = s.child.getGNormal(ray);
    EXPECT_NEAR(n.length(), 1.0, 1e-5);
    Vector shading;
    s.child.getNormal(&shading, ray);
    // Compared exactly: a sphere's shading normal is its geometric normal, unnormalised as well.
    EXPECT_EQ(shading, n);
  }
}

TEST(ParticleChildren, SphereRadiusZeroAndTheNearestHitSoFar) {
  Held<StaticSphere> point;
  // A sphere of radius 0 is hit only by a ray straight through its centre; 0.01 beside it is
  // already a miss.
  point.child.shape.init(sphereEnd(Vector(0, 0, 5), 0));
  RayRecord through = makeRay(Vector(0, 0, 0), Vector(0, 0, 1));
  EXPECT_EQ(point.child.intersect(through), 1);
  EXPECT_DOUBLE_EQ(through.hit.distance, 5);
  RayRecord beside = makeRay(Vector(0.01f, 0, 0), Vector(0, 0, 1));
  EXPECT_EQ(point.child.intersect(beside), 0);

  // A nearer hit already held is kept; at exactly the held distance a static
  // sphere still answers, a moving one does not.
  Held<StaticSphere> s;
  s.child.shape.init(sphereEnd(Vector(0, 0, 5), 1));
  Held<MovingSphere> m;
  // Equal ends over [0, 1] make the moving sphere stand still, so both children have their near
  // side at distance 4.
  m.child.shape.init(sphereEnd(Vector(0, 0, 5), 1), sphereEnd(Vector(0, 0, 5), 1), 0, 1);
  for (double held : {3.0, 4.0}) {
    SCOPED_TRACE(held);
    RayRecord a = makeRay(Vector(0, 0, 0), Vector(0, 0, 1)), b = a;
    // Writing the distance by hand stands for a hit found earlier on another primitive. Held at 3,
    // both children lie behind it; held at 4, it ties with their near side.
    a.hit.distance = b.hit.distance = held;
    EXPECT_EQ(s.child.intersect(a), held == 4.0 ? 1 : 0);
    EXPECT_EQ(m.child.intersect(b), 0);
  }
}

TEST(ParticleChildren, MovingSphereAtTheRaysTime) {
  const Vector c0(0, 0, 5), c1(2, 0.5f, 6);
  const float r0 = 1, r1 = 0.5f, t0 = 0.2f, t1 = 0.6f;
  Held<MovingSphere> s;
  s.child.shape.init(sphereEnd(c0, r0), sphereEnd(c1, r1), t0, t1);
  auto reference = [&](const RayRecord& r) {
    // Both ends of the time range belong to it, so rays at exactly t0 and t1 hit, and outside it
    // the child does not exist rather than resting at its nearer end.
    if (r.time < t0 || r.time > t1) return -1.0;
    const double f = (r.time - t0) / (t1 - t0);
    const Vector c = c0 + (c1 - c0) * float(f);
    return refSphere(r, c, r0 + (r1 - r0) * f);
  };
  // Aims at the centre's place at t1, so the ray at time 0.61 would hit if the sphere stayed
  // there; only the time range rejects it.
  const Vector to1 = normalize(c1);
  const RayCase cases[] = {
      {"at t0", Vector(0, 0, 0), Vector(0, 0, 1), t0, 0, 1e18, true},
      {"at t1", Vector(0, 0, 0), to1, t1, 0, 1e18, true},
      {"half-way", Vector(1, 0.25f, 0), Vector(0, 0, 1), 0.4f, 0, 1e18, true},
      {"before t0", Vector(0, 0, 0), Vector(0, 0, 1), 0.19f, 0, 1e18, false},
      {"after t1", Vector(0, 0, 0), to1, 0.61f, 0, 1e18, false},
      {"where it was, not where it is", Vector(0, 0, 0), Vector(0, 0, 1), t1, 0, 1e18, false},
  };
  for (const RayCase& k : cases) checkCase(s.child, k, reference);
  RayRecord ray = makeRay(Vector(1, 0.25f, 0), Vector(0, 0, 1), 0.4f);
  ASSERT_EQ(s.child.intersect(ray), 1);
  // At time 0.4 the blend is 0.5, so the radius is 1 + (0.5 - 1) * 0.5 = 0.75, and the
  // unnormalised normal has that length.
  EXPECT_NEAR(s.child.getGNormal(ray).length(), 0.75, 1e-5);
}

TEST(ParticleChildren, DisksAgainstTheAnalyticDisk) {
  const Vector c(0, 0, 5), facing(0, 0, -3);
  // The rim itself counts as a hit and both faces can be hit, but a ray running within the plane
  // misses.
  const RayCase cases[] = {
      {"centre", Vector(0, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, true},
      {"oblique", Vector(0.3f, 0.2f, 0), Vector(0.1f, -0.05f, 1), 0, 0, 1e18, true},
      {"rim", Vector(1, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, true},
      {"just past the rim", Vector(1.001f, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, false},
      {"from behind", Vector(0.5f, 0, 10), Vector(0, 0, -1), 0, 0, 1e18, true},
      {"in its plane", Vector(-3, 0, 5), Vector(1, 0, 0), 0, 0, 1e18, false},
      {"away from it", Vector(0, 0, 0), Vector(0, 0, -1), 0, 0, 1e18, false},
      {"beyond tmax", Vector(0, 0, 0), Vector(0, 0, 1), 0, 0, 4.9, false},
  };
  Held<StaticDisk> s;
  s.child.shape.init(diskEnd(c, facing, 1));
  Held<MovingDisk> m;
  // With equal ends the moving disk must answer the same table as the static one, at time 0, the
  // very start of its range.
  m.child.shape.init(diskEnd(c, facing, 1), diskEnd(c, facing, 1), 0, 1);
  for (const RayCase& k : cases) {
    checkCase(s.child, k, [&](const RayRecord& r) { return refDisk(r, c, facing, 1); });
    checkCase(m.child, k, [&](const RayRecord& r) { return refDisk(r, c, facing, 1); });
    RayRecord ray = makeRay(k.origin, k.dir, 0, k.tmin, k.tmax);
    // Both sides get the same, unit normal.
    if (k.hit && s.child.intersect(ray)) EXPECT_EQ(s.child.getGNormal(ray), Vector(0, 0, -1));
  }
}

TEST(ParticleChildren, MovingDiskAtTheRaysTime) {
  const Vector c0(0, 0, 5), c1(1, 0, 5);
  Held<MovingDisk> m;
  m.child.shape.init(diskEnd(c0, Vector(0, 0, -1), 0.5f), diskEnd(c1, Vector(0, 0, -1), 1.0f), 0.5f, 1.0f);
  // Centre and radius are both blended linearly. At time 0.75 the centre is at x = 0.5 and the
  // radius is 0.75, so the rim lies at x = 1.25, between the rays at 1.2 and 1.3.
  auto reference = [&](const RayRecord& r) {
    if (r.time < 0.5f || r.time > 1.0f) return -1.0;
    const float f = (r.time - 0.5f) / 0.5f;
    return refDisk(r, c0 + (c1 - c0) * f, Vector(0, 0, -1), 0.5 + 0.5 * f);
  };
  const RayCase cases[] = {
      {"at t0", Vector(0.4f, 0, 0), Vector(0, 0, 1), 0.5f, 0, 1e18, true},
      {"half-way, inside the grown rim", Vector(1.2f, 0, 0), Vector(0, 0, 1), 0.75f, 0, 1e18, true},
      {"half-way, past it", Vector(1.3f, 0, 0), Vector(0, 0, 1), 0.75f, 0, 1e18, false},
      {"before t0", Vector(0.4f, 0, 0), Vector(0, 0, 1), 0.49f, 0, 1e18, false},
  };
  for (const RayCase& k : cases) checkCase(m.child, k, reference);

  // Opposite end normals: half-way the blend is near zero and used as it is.
  Held<MovingDisk> flip;
  flip.child.shape.init(diskEnd(c0, Vector(0, 0, -1), 1), diskEnd(c0, Vector(0, 0, 1), 1), 0, 1);
  RayRecord ray = makeRay(Vector(0, 0, 0), Vector(0, 0, 1), 0.25f);
  ASSERT_EQ(flip.child.intersect(ray), 1);
  // At time 0.25 the blend of -1 and 1 is -0.5, which is normalised back to -1.
  EXPECT_NEAR(flip.child.getGNormal(ray).z, -1, 1e-6);
  ray = makeRay(Vector(0, 0, 0), Vector(0, 0, 1), 0.5f);
  // The result is left unchecked on purpose of the case: with a normal near zero either answer is
  // accepted, and only the normal is tested.
  flip.child.intersect(ray);
  EXPECT_LT(flip.child.getGNormal(ray).length(), 1e-6f);
}

TEST(ParticleChildren, StreaksAgainstTheAnalyticRectangle) {
  // From the particle at (0, 0, 5) the tail runs along +x for 2, facing the
  // camera at the origin; half-width 0.25.
  const Vector start(0, 0, 5), dir(3, 0, 0), view(0, 0, -5);
  const float length = 2, w = 0.25f;
  // The second member is the expected surface coordinate, the fraction of the tail's length from
  // the particle: the oblique ray reaches x = 0.3 * 5 = 1.5 on a tail of 2, so 0.75. Rows that
  // miss carry an unused 0.
  const struct {
    RayCase ray;
    double along;
  } cases[] = {
      {{"at the particle", Vector(0, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, true}, 0},
      {{"at the tail's end", Vector(2, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, true}, 1},
      {{"half-way, on the edge", Vector(1, 0.25f, 0), Vector(0, 0, 1), 0, 0, 1e18, true}, 0.5},
      {{"oblique", Vector(0, 0, 0), Vector(0.3f, 0.02f, 1), 0, 0, 1e18, true}, 0.75},
      {{"just past the tail", Vector(2.01f, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, false}, 0},
      {{"just behind the particle", Vector(-0.01f, 0, 0), Vector(0, 0, 1), 0, 0, 1e18, false}, 0},
      {{"just past the edge", Vector(1, 0.26f, 0), Vector(0, 0, 1), 0, 0, 1e18, false}, 0},
      {{"from behind", Vector(1, 0, 9), Vector(0, 0, -1), 0, 0, 1e18, true}, 0.5},
      {{"in its plane", Vector(-1, 0, 5), Vector(1, 0, 0), 0, 0, 1e18, false}, 0},
  };
  Held<StaticStreak> s;
  s.child.shape.init(streakEnd(start, dir, length, view, w));
  Held<MovingStreak> m;
  m.child.shape.init(streakEnd(start, dir, length, view, w), streakEnd(start, dir, length, view, w), 0, 1);
  for (const auto& k : cases) {
    // Reset for each row and filled by the reference when checkCase calls it, so a fraction left
    // from the row before cannot pass.
    double along = -1;
    auto reference = [&](const RayRecord& r) { return refRectangle(r, start, dir, length, view, w, along); };
    checkCase(s.child, k.ray, reference);
    checkCase(m.child, k.ray, reference);
    if (!k.ray.hit) continue;
    SCOPED_TRACE(k.ray.name);
    RayRecord ray = makeRay(k.ray.origin, k.ray.dir);
    ASSERT_EQ(s.child.intersect(ray), 1);
    // The coordinate is checked twice, against the reference's fraction and against the one worked
    // out by hand.
    EXPECT_NEAR(ray.hit.coords[0], along, 1e-5);
    EXPECT_NEAR(ray.hit.coords[0], k.along, 1e-5);
    EXPECT_EQ(s.child.getGNormal(ray), Vector(0, 0, -1));
  }
}

TEST(ParticleChildren, MovingStreakAtTheRaysTime) {
  // The particle moves from (0, 0, 5) to (1, 0, 5) over [0.2, 0.6], its tail
  // growing from 1 to 2 along +x.
  Held<MovingStreak> m;
  m.child.shape.init(streakEnd(Vector(0, 0, 5), Vector(1, 0, 0), 1, Vector(0, 0, -5), 0.25f),
                     streakEnd(Vector(1, 0, 5), Vector(1, 0, 0), 2, Vector(-1, 0, -5), 0.25f), 0.2f, 0.6f);
  // Start, length and view are each blended by f. At time 0.4 the streak runs from x = 0.5 over
  // 1.5 to x = 2, so the ray at 1.9 hits although the tail ended at 1 at t0.
  auto reference = [&](const RayRecord& r) {
    if (r.time < 0.2f || r.time > 0.6f) return -1.0;
    const float f = (r.time - 0.2f) / 0.4f;
    double along;
    return refRectangle(r, Vector(f, 0, 5), Vector(1, 0, 0), 1 + f, Vector(-f, 0, -5), 0.25, along);
  };
  // The rows outside the time range aim where the streak lies at the nearer end, x = 0.5 on [0, 1]
  // and x = 2 on [1, 3], so that only the time can make them miss.
  const RayCase cases[] = {
      {"at t0, near the tail's end", Vector(0.95f, 0, 0), Vector(0, 0, 1), 0.2f, 0, 1e18, true},
      {"half-way, past where the tail ended at t0", Vector(1.9f, 0.1f, 0), Vector(0, 0, 1), 0.4f, 0, 1e18, true},
      {"at t1, behind the particle's start", Vector(0.5f, 0, 0), Vector(0, 0, 1), 0.6f, 0, 1e18, false},
      {"before t0", Vector(0.5f, 0, 0), Vector(0, 0, 1), 0.19f, 0, 1e18, false},
      {"after t1", Vector(2, 0, 0), Vector(0, 0, 1), 0.61f, 0, 1e18, false},
  };
  for (const RayCase& k : cases) checkCase(m.child, k, reference);
}

TEST(ParticleChildren, RestingAndHeadOnStreaks) {
  Held<StaticStreak> rest;
  rest.child.shape.init(streakEnd(Vector(0, 0, 5), Vector(0, 0, 0), 0, Vector(0, 0, -5), 0.25f));
  RayRecord ray = makeRay(Vector(0, 0, 0), Vector(0, 0, 1));
  // Even a ray straight through the particle misses, as a streak of no length has no area.
  EXPECT_EQ(rest.child.intersect(ray), 0);
  // Its box is its particle: a finite box that disturbs nobody's bounds.
  StaticBox b;
  rest.child.getBBox(b);
  EXPECT_EQ(b.pmin, Vector(0, 0, 5));
  EXPECT_EQ(b.pmax, Vector(0, 0, 5));

  // Moving straight at the camera: side and normal are left unnormalised
  // (shorter than 1e-6), and no ray sees the streak edge-on.
  Held<StaticStreak> headOn;
  headOn.child.shape.init(streakEnd(Vector(0, 0, 5), Vector(0, 0, 2), 1, Vector(0, 0, -5), 0.25f));
  // The direction (0, 0, 2) and the view (0, 0, -5) are parallel, so no sideways direction follows
  // from them.
  EXPECT_LT(headOn.child.shape.streak.side.length(), 1e-6f);
  EXPECT_LT(headOn.child.shape.streak.normal.length(), 1e-6f);

  // One end at rest: the streak grows out of its particle.
  Held<MovingStreak> grows;
  grows.child.shape.init(streakEnd(Vector(0, 0, 5), Vector(0, 0, 0), 0, Vector(0, 0, -5), 0.25f),
                         streakEnd(Vector(0, 0, 5), Vector(1, 0, 0), 2, Vector(0, 0, -5), 0.25f), 0, 1);
  for (float time : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(time);
    // The tail is 2 x time long.
    RayRecord r = makeRay(Vector(1.5f, 0, 0), Vector(0, 0, 1), time);
    // The ray crosses at x = 1.5, which the tail reaches only at time 0.75; of the three times,
    // just 1 is late enough.
    EXPECT_EQ(grows.child.intersect(r), time == 1.0f ? 1 : 0);
  }
}

// Points on the state's geometry at the time: the sphere's or disk's
// cube corners, the streak's four corners.
std::vector<Vector> statePoints(const SphereState& s) {
  std::vector<Vector> p;
  // The low three bits of k choose the signs of x, y and z: k = 5 gives (+, -, +).
  for (int k = 0; k < 8; k++)
    p.push_back(s.centre + Vector(k & 1 ? 1.f : -1.f, k & 2 ? 1.f : -1.f, k & 4 ? 1.f : -1.f) * s.radius);
  return p;
}
std::vector<Vector> statePoints(const DiskState& s) {
  // The state holds the squared radius, hence the root. The cube ignores which way the disk faces,
  // so the box must have room for any orientation.
  return statePoints(SphereState{s.centre, std::sqrt(s.radiusSqr)});
}
std::vector<Vector> statePoints(const StreakState& s) {
  Vector c[4];
  streakCorners(s.side, s.dir, s.start, s.length, s.halfWidth, c);
  return {c[0], c[1], c[2], c[3]};
}

// The tolerance widens the box on each side, and points on its faces count as inside.
bool inside(const StaticBox& b, const Vector& p, float tolerance) {
  for (int a = 0; a < 3; a++)
    if (p[a] < b.pmin[a] - tolerance || p[a] > b.pmax[a] + tolerance) return false;
  return true;
}

// Child can't be deduced from a lambda passed as std::function, so callers name it. The make
// callback must call shape.init, because the box is read straight afterwards.
template <class Child>
void checkMovingBox(std::mt19937& rng, std::function<void(Child&, std::mt19937&)> make) {
  std::uniform_real_distribution<float> unit(0, 1);
  for (int n = 0; n < 50; n++) {
    Held<Child> h;
    make(h.child, rng);
    MovingBox box;
    h.child.getBBox(box);
    for (int k = 0; k < 20; k++) {
      // The first two samples are the ends of the range, the remaining ones random times between
      // them.
      const float time = box.t0 + (box.t1 - box.t0) * (k == 0 ? 0 : k == 1 ? 1 : unit(rng));
      typename Child::State s;
      // stateAt reports whether the child exists at the time; without a state there would be no
      // points to test.
      ASSERT_TRUE(h.child.shape.stateAt(time, s));
      const StaticBox at = box.at(time);
      for (const Vector& p : statePoints(s)) ASSERT_TRUE(inside(at, p, 1e-4f)) << "time " << time;
    }
  }
}

TEST(ParticleChildren, MovingChildrenStayInsideTheirMovingBox) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> sym(-2, 2), pos(0.1f, 1);
  auto vec = [&](std::mt19937& g) { return Vector(sym(g), sym(g), sym(g)); };
  // t0 lies between 0.05 and 0.5 and the span is at least 0.05, so t1 is greater than t0 and the
  // range never shrinks to nothing.
  auto times = [&](std::mt19937& g, float& t0, float& t1) {
    t0 = pos(g) * 0.5f;
    t1 = t0 + pos(g) * 0.5f;
  };
  {
    SCOPED_TRACE("spheres");
    checkMovingBox<MovingSphere>(rng, [&](MovingSphere& c, std::mt19937& g) {
      float t0, t1;
      times(g, t0, t1);
      c.shape.init(sphereEnd(vec(g), pos(g)), sphereEnd(vec(g), pos(g)), t0, t1);
    });
  }
  {
    SCOPED_TRACE("disks");
    checkMovingBox<MovingDisk>(rng, [&](MovingDisk& c, std::mt19937& g) {
      float t0, t1;
      times(g, t0, t1);
      c.shape.init(diskEnd(vec(g), vec(g), pos(g)), diskEnd(vec(g), vec(g), pos(g)), t0, t1);
    });
  }
  {
    SCOPED_TRACE("streaks turning between their ends");
    checkMovingBox<MovingStreak>(rng, [&](MovingStreak& c, std::mt19937& g) {
      float t0, t1;
      times(g, t0, t1);
      c.shape.init(streakEnd(vec(g), vec(g), 3 * pos(g), vec(g), pos(g)),
                   streakEnd(vec(g), vec(g), 3 * pos(g), vec(g), pos(g)), t0, t1);
    });
  }
}

TEST(ParticleChildren, SplitHalvesHoldTheClippedGeometry) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> unit(0, 1), sym(-1, 1);
  const Vector c(1, -2, 3);
  const float r = 1.5f;
  Held<StaticSphere> s;
  s.child.shape.init(sphereEnd(c, r));
  Held<StaticStreak> st;
  st.child.shape.init(streakEnd(c, Vector(1, 1, 0), 2, Vector(0, 0, -1), 0.3f));
  for (int n = 0; n < 40; n++) {
    // The first three rounds put the centre plane on x, y and z in turn; later ones draw a plane
    // within r of the centre.
    const int axis = n % 3;
    // Planes through the sphere's box, the centre plane among them.
    const float x = n < 3 ? c[axis] : c[axis] + r * sym(rng);
    SCOPED_TRACE(testing::Message() << "axis " << axis << " at " << x);
    StaticBox left, right;
    s.child.split(axis, x, left, right);
    // Compared exactly: the halves meet at the plane as given, without a gap or padding.
    EXPECT_EQ(left.pmax[axis], x);
    EXPECT_EQ(right.pmin[axis], x);
    if (n < 3) {
      // At the centre plane both halves hold the full cross-section.
      EXPECT_NEAR(left.pmax[(axis + 1) % 3] - c[(axis + 1) % 3], r, 1e-6);
      EXPECT_NEAR(right.pmax[(axis + 1) % 3] - c[(axis + 1) % 3], r, 1e-6);
    }
    for (int k = 0; k < 200; k++) {
      // Random points in the ball; the cube root keeps them from crowding near the centre, as
      // volume grows with the cube of the radius.
      const Vector p = c + normalize(Vector(sym(rng), sym(rng), sym(rng))) * (r * std::cbrt(unit(rng)));
      // A point exactly on the plane must be in both halves, which is why both tests include
      // equality.
      if (p[axis] <= x) EXPECT_TRUE(inside(left, p, 1e-5f));
      if (p[axis] >= x) EXPECT_TRUE(inside(right, p, 1e-5f));
    }
    StaticBox sl, sr, whole;
    st.child.getBBox(whole);
    st.child.split(axis, x, sl, sr);
    // The planes are chosen for the sphere and may lie outside the streak's box, which is flat at
    // z = 3, so only the corners facing away from the plane are compared.
    EXPECT_EQ(sl.pmin, whole.pmin);
    EXPECT_EQ(sr.pmax, whole.pmax);
  }
  // The moving box splits the box at time 0 (codes 0-2) or the velocity box (4-6).
  Held<MovingSphere> m;
  m.child.shape.init(sphereEnd(c, 1), sphereEnd(c + Vector(0, 2, 0), 1), 0, 1);
  MovingBox box, l, rr;
  m.child.getBBox(box);
  // Code 5 is axis 5 - 4 = 1, the y axis of the velocity box, so the box at time 0 must come
  // through unchanged.
  m.child.split(5, 1.5f, l, rr);
  EXPECT_EQ(l.vbox.pmax.y, 1.5f);
  EXPECT_EQ(rr.vbox.pmin.y, 1.5f);
  EXPECT_EQ(l.pbox.pmax, box.pbox.pmax);
  EXPECT_EQ(m.child.isSplittable(), 1);
  EXPECT_EQ(st.child.isSplittable(), 0);
}

// 64 rays at random times towards the child, as one packet (every other lane
// taking part, a few skipping the child) and one by one: the same hits,
// distances, surface coordinates and normals.
template <class Child>
void checkPacket(Child& child, const Vector& target, std::mt19937& rng) {
  std::uniform_real_distribution<float> sym(-1, 1), unit(0, 1);
  RayPacket packet{};
  RayPacketHits hits{};
  double starts[RayPacket::laneCount], ends[RayPacket::laneCount];
  uint8_t lanes[RayPacket::laneCount];
  int count = 0;
  std::vector<RayRecord> singles;
  for (int lane = 0; lane < RayPacket::laneCount; lane++) {
    // Origins spread over x and y from -4 to 4 at z = -3, aimed up to 1 beside the target on
    // either axis, so that hits and misses mix. The direction is unit length, which makes the
    // distance tolerance a length.
    const Vector o(4 * sym(rng), 4 * sym(rng), -3), d = normalize(target + Vector(sym(rng), sym(rng), 0) - o);
    RayPacketLane& l = packet.lanes[lane];
    for (int a = 0; a < 3; a++) {
      l.origin[a] = o[a];
      l.direction[a] = d[a];
    }
    l.time = unit(rng);
    // Of the lanes taking part, those such as 7 and 21 skip the child and must come back without a
    // hit.
    l.skipTag = lane % 7 == 0 ? child.id : 0;
    // Each lane starts with no hit held, so that a hit at any real distance can replace it.
    hits.lanes[lane].distance = RayHit::noHitDistance;
    starts[lane] = 0;
    RayRecord single = makeRay(o, d, l.time);
    single.skipTag = l.skipTag;
    singles.push_back(single);
    // The single ray is stored before this, so singles stays indexed by lane. ends and lanes are
    // packed instead: lane 1 fills entry 0, lane 3 entry 1.
    if (lane % 2 == 0) continue;
    ends[count] = 1e18;
    lanes[count++] = uint8_t(lane);
  }
  int any = child.intersectPacket(packet, hits, starts, ends, lanes, count), expectedAny = 0, hitCount = 0;
  for (int lane = 0; lane < RayPacket::laneCount; lane++) {
    SCOPED_TRACE(lane);
    const bool active = lane % 2 == 1;
    RayRecord& single = singles[size_t(lane)];
    // A lane left out of the packet must stay without a hit even if its ray would strike the
    // child, so the single ray is not asked there.
    const bool hit = active && child.intersect(single);
    expectedAny |= hit;
    hitCount += hit;
    ASSERT_EQ(hits.lanes[lane].hit != 0, hit);
    if (!hit) continue;
    EXPECT_NEAR(hits.lanes[lane].distance, single.hit.distance, 1e-5);
    EXPECT_EQ(hits.lanes[lane].primitive, &child);
    EXPECT_EQ(hits.lanes[lane].hitTag, child.id);
    EXPECT_NEAR(hits.lanes[lane].coords[0], single.hit.coords[0], 1e-5);
    Vector n;
    child.getGNormal(&n, &packet, &hits, lane);
    const Vector m = child.getGNormal(single);
    EXPECT_NEAR((n - m).length(), 0, 1e-4);
  }
  // Compared as a number: the packet test must return exactly 1 when some lane hit and 0 when none
  // did.
  EXPECT_EQ(any, expectedAny);
  // Guards against a target so badly aimed that packet and single rays agree only on misses.
  EXPECT_GT(hitCount, 4);
}

TEST(ParticleChildren, PacketsAnswerAsSingleRays) {
  // One generator feeds all the checks in turn, so adding or moving one changes the rays of those
  // after it.
  std::mt19937 rng(31);
  const Vector c(0, 0, 5), end(0.5f, 0.2f, 5.5f);
  Held<StaticSphere> s;
  s.child.shape.init(sphereEnd(c, 1));
  Held<MovingSphere> ms;
  // Exists only from 0.1 to 0.9 while the rays take times from 0 to 1, so some lanes can fall
  // outside the range.
  ms.child.shape.init(sphereEnd(c, 1), sphereEnd(end, 0.7f), 0.1f, 0.9f);
  Held<StaticDisk> d;
  d.child.shape.init(diskEnd(c, Vector(0, 0.3f, -1), 1));
  Held<MovingDisk> md;
  md.child.shape.init(diskEnd(c, Vector(0, 0, -1), 1), diskEnd(end, Vector(0.3f, 0, -1), 0.8f), 0, 1);
  Held<StaticStreak> st;
  st.child.shape.init(streakEnd(c, Vector(1, 0.2f, 0), 1.5f, -c, 0.6f));
  Held<MovingStreak> mst;
  mst.child.shape.init(streakEnd(c, Vector(1, 0, 0), 1.5f, -c, 0.6f), streakEnd(end, Vector(1, 1, 0), 1, -end, 0.5f),
                       0, 1);
  {
    SCOPED_TRACE("static sphere");
    checkPacket(s.child, c, rng);
  }
  {
    SCOPED_TRACE("moving sphere");
    checkPacket(ms.child, c, rng);
  }
  {
    SCOPED_TRACE("static disk");
    checkPacket(d.child, c, rng);
  }
  {
    SCOPED_TRACE("moving disk");
    checkPacket(md.child, c, rng);
  }
  {
    SCOPED_TRACE("static streak");
    // Aims near the middle of the tail, since the particle sits at one end of the streak and rays
    // around it would often pass behind it.
    checkPacket(st.child, c + Vector(0.7f, 0, 0), rng);
  }
  {
    SCOPED_TRACE("moving streak");
    checkPacket(mst.child, c + Vector(0.6f, 0.2f, 0), rng);
  }
}

}  // namespace
}  // namespace ParticleTest
