// The particle top primitives driven by hand through a recording raycaster:
// expansion and collapse cycles, id reservation, the bytes reported, the
// multipoint copies, particle indices of hits, moving tops over three time
// samples, lists shorter than the ids, the bounds, and the radius scale.
#include "geometry/particles/ParticleCamera.h"
#include "geometry/particles/tests/ParticleTestSupport.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace ParticleTest {
namespace {

// n particles along x at z = 10, ids 10, 20, ..., moving along y.
SampleLists row(int n, float shift = 0) {
  // Element 0 is already in place, so particle i sits at element i + 1. Radii grow by 0.05 from
  // 0.25, which makes particles distinguishable by size: the fifth has 0.45.
  SampleLists s;
  for (int i = 0; i < n; i++)
    s.add(10 * (i + 1), Vector(float(i), shift, 10), Vector(0, 0.5f, 0), 0.25f + 0.05f * float(i));
  return s;
}

// Walks the top's own linked list, so the order is newest first. The pointers are good only until
// the top collapses or expands again.
template <class Child>
std::vector<Child*> childrenOf(ParticleTopPrimitive<Child>& top) {
  std::vector<Child*> out;
  for (Child* c = top.children; c; c = c->next) out.push_back(c);
  return out;
}

// Runs the same cycle for three child types: expand, collapse, expand, and expand once more
// without a collapse. Byte counts, ids and owners must come out alike each time, because the
// raycaster knows children by ids that are reserved a single time per top.
TEST(ParticleTop, ExpandCollapseExpandGivesTheSameChildrenUnderTheSameIds) {
  TestParticleSource source;
  source.samples = {row(5)};
  const struct {
    const char* name;
    int type;
  } kinds[] = {{"points", particlePoints}, {"spheres", particleSpheres}, {"streaks", particleStreak}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    RecordingRaycaster rc;
    auto run = [&](auto& top, int childSize) {
      EXPECT_EQ(top.expandChildren(&rc, 0), 5 * childSize);
      const std::vector<int> ids = rc.insertedIds;
      // Compared as a set, so the order of insertion is left open here; the later comparison with
      // ids does require the same order again. The numbers start at 100, where the recording
      // raycaster begins.
      EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), (std::set<int>{100, 101, 102, 103, 104}));
      EXPECT_EQ(rc.reserveCalls, 1);
      for (GenericPrimitive* c : rc.inserted) EXPECT_EQ(c->owner, &top);
      // Collapse must report as many bytes as expansion did, or a running total of memory would
      // drift with each cycle.
      EXPECT_EQ(top.collapse(nullptr, 0, &rc), 5 * childSize);
      EXPECT_EQ(rc.forgotten.size(), 5u);
      EXPECT_EQ(top.children, nullptr);
      // The inserted lists are cleared so that the next expansion can be compared by itself. The
      // forgotten list is left to grow, which is why it reads 5 here and 10 after the last
      // expansion.
      rc.inserted.clear();
      rc.insertedIds.clear();
      EXPECT_EQ(top.expand(nullptr, 0, &rc), 5 * childSize);
      EXPECT_EQ(rc.insertedIds, ids);
      EXPECT_EQ(rc.reserveCalls, 1) << "ids are reserved once";
      EXPECT_EQ(top.childIdCount, 5);
      // Expanded again while still expanded: the held children leave the
      // raycaster before they go back to their pool.
      EXPECT_EQ(top.expandChildren(&rc, 0), 5 * childSize);
      EXPECT_EQ(rc.forgotten.size(), 10u);
      EXPECT_EQ(rc.reserveCalls, 1);
    };
    if (k.type == particlePoints) {
      StaticDiskTop top(staticSetup(source, k.type));
      run(top, int(sizeof(StaticDisk)));
      EXPECT_EQ(top.children->getType(), 1793);
    } else if (k.type == particleSpheres) {
      StaticSphereTop top(staticSetup(source, k.type));
      run(top, int(sizeof(StaticSphere)));
      // run leaves the top expanded, so its children can still be inspected here.
      const std::vector<StaticSphere*> c = childrenOf(top);
      // Newest first: the last particle heads the list.
      EXPECT_EQ(c.front()->shape.centre, Vector(4, 0, 10));
      EXPECT_FLOAT_EQ(c.front()->shape.radius, 0.45f);
    } else {
      StaticStreakTop top(staticSetup(source, k.type));
      run(top, int(sizeof(StaticStreak)));
    }
  }
}

// Copies of one particle take consecutive ids, so with k counted from firstId the particle is k /
// multi and the copy is k % multi. For multi = 4, k = 6 is copy 2 of particle 1. setupHit must
// undo the same mapping for the hit to name its particle.
TEST(ParticleTop, MultipointCopiesAndTheParticleIndexOfAHit) {
  TestParticleSource source;
  source.samples = {row(3)};
  for (int multi : {4, 5}) {
    SCOPED_TRACE(multi);
    ParticleTopSetup setup = staticSetup(source, particleMultipoints);
    setup.multiCount = multi;
    setup.start.params.multi_radius = 0.3f;
    StaticDiskTop top(setup);
    RecordingRaycaster rc;
    EXPECT_EQ(top.expandChildren(&rc, 0), 3 * multi * int(sizeof(StaticDisk)));
    EXPECT_EQ(top.childCount, 3 * multi);
    for (StaticDisk* c : childrenOf(top)) {
      const int k = c->id - top.firstId, particle = k / multi;
      const Vector p(float(particle), 0, 10);
      const Vector offset = c->shape.disk.centre - p;
      // The first of each particle's disks sits at the particle; its copies
      // lie within multi_radius of it, each facing the camera.
      if (k % multi == 0)
        EXPECT_EQ(offset, Vector(0, 0, 0));
      else
        EXPECT_LT(offset.length(), 0.3f + 1e-6f);
      // The camera is at the origin, so the direction towards it is -centre, taken for each copy
      // and not for the particle.
      EXPECT_NEAR(dotf(c->shape.disk.normal, normalize(-c->shape.disk.centre)), 1, 1e-6);
      // The third copy of the second particle reports particle index 1.
      RayRecord hit = makeRay(Vector(0, 0, 0), normalize(c->shape.disk.centre));
      ASSERT_EQ(c->intersect(hit), 1);
      IntersectionData info;
      ASSERT_EQ(top.setupHit(hit, info), 1);
      EXPECT_EQ(info.faceIndex, particle);
      if (k == 1 * multi + 2) EXPECT_EQ(info.faceIndex, 1);
    }
  }
  // The scatter depends only on the particle id.
  ParticleScatter a(20), b(20), other(30);
  for (int n = 0; n < 4; n++) {
    const Vector va = a.next(), vb = b.next(), vo = other.next();
    EXPECT_EQ(va, vb);
    EXPECT_NE(va, vo);
    EXPECT_LT(va.length(), 1.0f);
  }
}

TEST(ParticleTop, ThreeBlurredSamplesGiveTwoMovingTopsWithTheirOwnIds) {
  TestParticleSource source;
  // The rows lie at y = 0, 1 and 3, so particles move by 1 in the first interval and by 2 in the
  // second. The unequal steps reveal a top that reads the wrong pair of samples.
  source.samples = {row(4, 0), row(4, 1), row(4, 3)};
  MovingSphereTop first(movingSetup(source, particleSpheres, 0, 3)),
      second(movingSetup(source, particleSpheres, 1, 3));
  // Both tops share this raycaster, so their id ranges must follow each other: 100 to 103, then
  // 104 to 107.
  RecordingRaycaster rc;
  EXPECT_EQ(first.expandChildren(&rc, 0), 4 * int(sizeof(MovingSphere)));
  EXPECT_EQ(second.expandChildren(&rc, 0), 4 * int(sizeof(MovingSphere)));
  EXPECT_EQ(first.firstId, 100);
  EXPECT_EQ(second.firstId, 104);
  for (MovingSphere* c : childrenOf(first)) {
    EXPECT_EQ(c->shape.t0, 0.0f);
    EXPECT_EQ(c->shape.t1, 0.5f);
    EXPECT_EQ(c->shape.c1.y - c->shape.c0.y, 1.0f);
  }
  for (MovingSphere* c : childrenOf(second)) {
    EXPECT_EQ(c->shape.t0, 0.5f);
    EXPECT_EQ(c->shape.t1, 1.0f);
    EXPECT_EQ(c->shape.c1.y - c->shape.c0.y, 2.0f);
  }
  // Each top's box holds its children at every time of its interval.
  MovingBox box;
  second.getBBox(box);
  EXPECT_EQ(box.t0, 0.5f);
  EXPECT_EQ(box.t1, 1.0f);
  for (float t : {0.5f, 0.75f, 1.0f}) {
    StaticBox at = box.at(t);
    // A small margin for float rounding in the interpolated box and sphere.
    at.expand(1e-5f);
    for (MovingSphere* c : childrenOf(second)) {
      SphereState s;
      // Gives the sphere interpolated to time t. Its radius is then added to and taken from the
      // centre on all axes, which tests the corners of the sphere's own box.
      ASSERT_TRUE(c->shape.stateAt(t, s));
      EXPECT_TRUE(at.contains(s.centre + Vector(s.radius)) && at.contains(s.centre - Vector(s.radius)));
    }
  }
}

// The number of ids follows the id list, while children are made only where the other lists reach.
// Skipped particles still use up their ids, so an index computed from an id stays right for the
// rest.
TEST(ParticleTop, ShortListsAndVanishingParticlesKeepTheirIds) {
  // Five particles; each case cuts lists short.
  SampleLists s = row(5);
  TestParticleSource source;
  const struct {
    const char* name;
    int type;
    int positions, radii, velocities;  // list lengths (with element 0)
    int children;
    std::vector<int> particles;  // particle index of each child, in id order
  } cases[] = {
      {"positions short", particleSpheres, 3, 6, 6, 2, {0, 1}},
      {"radii short", particleSpheres, 6, 4, 6, 3, {0, 1, 2}},
      {"positions short, multipoints", particleMultipoints, 4, 0, 0, 6, {0, 0, 1, 1, 2, 2}},
      {"velocities missing", particleStreak, 6, 0, 1, 5, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleLists lists = s;
    // The lengths count element 0: 3 positions mean two particles, and 4 positions with two copies
    // each mean 3 * 2 = 6 children. A length of 0 drops even element 0.
    lists.positions.resize(size_t(c.positions));
    lists.radii.resize(size_t(c.radii));
    lists.velocities.resize(size_t(c.velocities));
    source.samples = {lists};
    ParticleTopSetup setup = staticSetup(source, c.type);
    setup.multiCount = 2;
    RecordingRaycaster rc;
    auto check = [&](auto& top) {
      top.expandChildren(&rc, 0);
      EXPECT_EQ(top.childCount, c.children);
      EXPECT_EQ(top.childIdCount, 5 * setup.copies()) << "every particle keeps its ids";
      EXPECT_EQ(rc.nextId - 100, top.childIdCount);
      // A multiset, because several copies report the same particle and the number of repeats
      // matters.
      std::multiset<int> particles;
      for (auto* child = top.children; child; child = child->next) particles.insert(top.particleIndex(child));
      EXPECT_EQ(particles, std::multiset<int>(c.particles.begin(), c.particles.end()));
      return childrenOf(top);
    };
    if (c.type == particleSpheres) {
      StaticSphereTop top(setup);
      check(top);
    } else if (c.type == particleMultipoints) {
      StaticDiskTop top(setup);
      check(top);
    } else {
      StaticStreakTop top(setup);
      // A particle without a velocity is at rest: its streak is never hit.
      for (StaticStreak* child : check(top)) {
        // Aimed straight at the start of the streak, so a miss comes from its zero length and not
        // from a badly placed ray.
        RayRecord ray = makeRay(Vector(0, 0, 0), normalize(child->shape.streak.start));
        EXPECT_EQ(child->intersect(ray), 0);
      }
    }
  }

  // Over an interval the end list lacks id 20 in the middle and ends before
  // id 50: particle 1 keeps its ids, the walk stops at the end list's end.
  SampleLists end;
  // The x values repeat those in row: id 30 gives 30 / 10 - 1 = 2, where particle 2 stands. The
  // particles are matched by id and not by their place in the list.
  for (int id : {10, 30, 40}) end.add(id, Vector(float(id) / 10 - 1, 0, 10), Vector(), 0.3f);
  source.samples = {row(5), end};
  ParticleTopSetup setup = movingSetup(source, particleMultipoints, 0, 2);
  setup.multiCount = 3;
  MovingDiskTop top(setup);
  RecordingRaycaster rc;
  top.expandChildren(&rc, 0);
  // Particles 0 to 3 take 4 * 3 = 12 ids. Particle 1 has no partner in the end list and gets no
  // children, which leaves 3 * 3 = 9. Particle 4 lies past the end of that list and takes no ids.
  EXPECT_EQ(top.childIdCount, 4 * 3);
  EXPECT_EQ(top.childCount, 3 * 3);
  std::set<int> particles;
  for (MovingDisk* c : childrenOf(top)) particles.insert(top.particleIndex(c));
  EXPECT_EQ(particles, (std::set<int>{0, 2, 3}));
}

TEST(ParticleTop, BoundsHoldEveryChildAndNoParticleLeavesThemEmpty) {
  TestParticleSource source;
  source.samples = {row(6)};
  ParticleTopSetup setup = staticSetup(source, particleMultistreak);
  setup.multiCount = 3;
  StaticStreakTop top(setup);
  StaticBox box;
  // Asked for before any expansion, so the bounds must come from the particle lists and cannot
  // rely on existing children.
  top.getBBox(box);
  RecordingRaycaster rc;
  top.expandChildren(&rc, 0);
  for (StaticStreak* c : childrenOf(top)) {
    StaticBox b;
    c->getBBox(b);
    EXPECT_TRUE(box.contains(b.pmin) && box.contains(b.pmax));
  }
  StaticBox left, right;
  // Splits along x at 2.5, between the particles at x = 2 and x = 3. Both halves must end exactly
  // on the plane, and the left one keeps the lower corner of the whole box.
  top.split(0, 2.5f, left, right);
  EXPECT_EQ(left.pmax.x, 2.5f);
  EXPECT_EQ(right.pmin.x, 2.5f);
  EXPECT_EQ(left.pmin, box.pmin);

  // One element (no particle): the empty box, no children, no bytes.
  source.samples = {SampleLists()};
  StaticSphereTop empty(staticSetup(source, particleSpheres));
  StaticBox none;
  empty.getBBox(none);
  // The empty box is inverted, with its minimum above its maximum, so merging it into another box
  // by min and max leaves that box unchanged.
  EXPECT_EQ(none.pmin, Vector(1e20f));
  EXPECT_EQ(none.pmax, Vector(-1e20f));
  EXPECT_EQ(empty.expandChildren(&rc, 0), 0);
  // The moving top reads samples 0 and 1, so a second empty sample is needed.
  source.samples.push_back(SampleLists());
  MovingSphereTop emptyMoving(movingSetup(source, particleSpheres, 0, 2));
  MovingBox noneMoving;
  emptyMoving.getBBox(noneMoving);
  // The time range is inverted in the same way as the corners.
  EXPECT_EQ(noneMoving.t0, 1e20f);
  EXPECT_EQ(noneMoving.t1, -1e20f);
}

// The scale is the length of the longest of the three vectors, not the largest entry. In the
// rotated case the largest entry is 1.5 * cos(0.3), about 1.43, while each vector has length 1.5;
// in the permuted case the diagonal is zero.
TEST(ParticleTop, RadiusScaleOfRotatedAndScaledSamples) {
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  const struct {
    const char* name;
    Matrix m;
    float scale;
  } cases[] = {
      {"identity", Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 1},
      {"uniform scale 2", Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), 2},
      {"largest of a non-uniform scale", Matrix(Vector(1, 0, 0), Vector(0, 3, 0), Vector(0, 0, 0.5f)), 3},
      {"axes permuted, scale 2", Matrix(Vector(0, 2, 0), Vector(0, 0, 2), Vector(2, 0, 0)), 2},
      {"rotated about z, scale 1.5",
       Matrix(Vector(1.5f * c, 1.5f * s, 0), Vector(-1.5f * s, 1.5f * c, 0), Vector(0, 0, 1.5f)), 1.5f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_NEAR(particleRadiusScale(k.m), k.scale, 1e-6);
  }
}

// A camera moving by (10 t, 0, 0) over the frame.
struct SlidingCamera : TeskCameraSampler {
  TracePoint transformPoint(const TracePoint& p, double t) override { return TracePoint(p.x + 10 * t, p.y, p.z); }
};

// The camera starts at x = 1 and moves by 10 per unit of time. With blur on, the relative times
// 0.25 and 0.5 give x = 1 + 2.5 = 3.5 and 1 + 5 = 6. With blur off, or for a static top, both ends
// keep the unmoved x = 1.
TEST(ParticleTop, TheCameraAtEachEndOfTheInterval) {
  TeskRenderer renderer;
  SlidingCamera sampler;
  TeskFrameData& frame = renderer.getFrameData();
  frame.fov = 0.5f;
  frame.output.imgWidth = 320;
  frame.cameraView.position = TracePoint(1, 2, 3);
  renderer.getSequenceData().cameraSampler = &sampler;
  TestParticleSource source;
  const struct {
    const char* name;
    bool moving;
    int blur;
    double startX, endX;
  } cases[] = {{"static", false, 1, 1, 1}, {"moving, blur off", true, 0, 1, 1}, {"moving, blur on", true, 1, 3.5, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.getSequenceData().motionBlur.on = c.blur;
    // The static case uses this moving setup too, so it shows that the moving flag decides and not
    // the times. The source can stay empty because movingSetup only stores its address.
    ParticleTopSetup setup = movingSetup(source, particlePoints, 1, 5);  // relative times 0.25, 0.5
    readParticleCamera(renderer, setup, c.moving);
    EXPECT_EQ(setup.fov, 0.5f);
    EXPECT_EQ(setup.width, 320);
    EXPECT_DOUBLE_EQ(setup.start.camera.x, c.startX);
    EXPECT_DOUBLE_EQ(setup.end.camera.x, c.endX);
    // The sampler shifts x alone, so z must come through as it was set.
    EXPECT_DOUBLE_EQ(setup.end.camera.z, 3);
  }
}

}  // namespace
}  // namespace ParticleTest
