// The server's hit enumeration with rejection, its identifiers, parameters,
// statistics and failure answers.
#include "RayServerCases.h"

#include "platform/core/RecordingProgress.h"

#include <cmath>
#include <limits>

namespace TeskRaycast {
namespace {

// Checks a DefaultRayServer through its life cycle: primitives are added, build fixes the number
// of threads and makes the structures, then intersect or anyHit queries them until clear or
// setRaycastParams takes the built state away. A query passes hits to a RecordingCallback, whose
// recorded calls and counts the tests compare along with the return value. Four tests hand this
// factory to case functions that take a server maker and so are not tied to one server class; the
// others construct the server directly, since they look at its tree, counters or identifiers. Each
// call of the factory yields a new server owned by the caller, so no state passes between cases.
const ServerMaker makeDefault = [] { return std::unique_ptr<RayServerBase>(new DefaultRayServer); };

TEST(DefaultRayServer, RejectedHitsComeNearestFirstWithTheirCounts) {
  rejectedHitsComeNearestFirstWithTheirCounts(makeDefault);
}

TEST(DefaultRayServer, HitsExactlyAtTheRangeEndsAreNotReported) { hitsAtTheRangeEndsAreNotReported(makeDefault); }

TEST(DefaultRayServer, AcceptedFirstHitEndsTheSearch) {
  DefaultRayServer server;
  // Tags 10, 11 and 12 lie at z = 3, 2 and 1, so the downward ray meets tag 10 first. Had the
  // search gone on after the accepted hit, tags 11 and 12 would have added further calls.
  for (int i = 0; i < 3; i++) addQuadTriangle(server, 10 + i, 3.0f - float(i));
  server.build(1, nullptr, nullptr, nullptr);
  RecordingCallback callback;
  RayRecord ray = downRay();
  EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 1);
  ASSERT_EQ(callback.calls.size(), 1u);
  EXPECT_EQ(callback.calls[0].count, 0);
  EXPECT_EQ(ray.hit.surfaceTag, 10);
}

TEST(DefaultRayServer, StepSkipsSurfacesCloserThanIt) { stepAndAcceptanceShapeTheSequence(makeDefault); }

// With step 0, the resumed search starts at the rejected hit itself; only the
// skip tag keeps the same triangle from being reported again.
TEST(DefaultRayServer, StepZeroDoesNotReportTheRejectedTriangleAgain) {
  DefaultRayServer server;
  addQuadTriangle(server, 42, 3.0f);
  server.build(1, nullptr, nullptr, nullptr);
  RecordingCallback callback;
  // Far more rejections than there are surfaces, so the callback turns down whatever it is offered
  // and the search ends by running out of hits.
  callback.rejections = 100;
  RayRecord ray = downRay();
  // The return value is 1 although the closing call carries result 0: a ray whose hits were all
  // rejected differs here from one that met nothing, which returns 0. The closing call's count of
  // 1 is the one rejected hit.
  EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 1);
  ASSERT_EQ(callback.calls.size(), 2u);
  EXPECT_EQ(callback.calls[1].result, 0);
  EXPECT_EQ(callback.calls[1].count, 1);
}

TEST(DefaultRayServer, EmptyServerCallsBackOnceWithNoHit) {
  DefaultRayServer server;
  ASSERT_EQ(server.build(2, nullptr, nullptr, nullptr), 1);
  RecordingCallback callback;
  RayRecord ray = downRay();
  // Index 1 is the last valid one after a build for 2 threads. An empty server still builds
  // successfully, so this 0 comes with a callback, unlike the 0 of a server that was not built.
  EXPECT_EQ(server.intersect(ray, 1, &callback, 0.0), 0);
  ASSERT_EQ(callback.calls.size(), 1u);
  EXPECT_EQ(callback.calls[0].result, 0);
  EXPECT_EQ(callback.calls[0].count, 0);
}

// Before a build, after clear and after setRaycastParams there is nothing to
// query: 0 without a callback. A thread index outside the build's count, or
// per-thread records that could not be allocated, answer -1 instead of
// pretending the ray hit nothing.
TEST(DefaultRayServer, UnansweredQueriesAreToldApartFromMisses) {
  struct FailingServer : DefaultRayServer {
    // Returning null stands for memory running out, which makes build itself answer 0 and later
    // queries -1.
    void* allocateThreadRecords(size_t) override { return nullptr; }
  };
  RecordingCallback callback;
  RayRecord ray = downRay();
  {
    DefaultRayServer server;
    addQuadTriangle(server, 1, 0.0f);
    EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 0) << "not built";
    server.build(2, nullptr, nullptr, nullptr);
    EXPECT_EQ(server.intersect(ray, 2, &callback, 0.0), -1) << "thread index 2 of 2";
    EXPECT_EQ(server.intersect(ray, -1, &callback, 0.0), -1) << "thread index -1";
    server.setRaycastParams(RaycastParams());
    EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 0) << "after setRaycastParams";
    // Built again so that the 0 after clear is caused by clear and not left over from
    // setRaycastParams.
    server.build(1, nullptr, nullptr, nullptr);
    server.clear();
    EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 0) << "after clear";
  }
  {
    FailingServer server;
    addQuadTriangle(server, 1, 0.0f);
    RecordingProgress progress;
    EXPECT_EQ(server.build(1, nullptr, &progress, nullptr), 0);
    EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), -1) << "no per-thread records";
    bool told = false;
    for (const std::string& m : progress.messages(ProgressCallback::levelProgress))
      told = told || m.find("per-thread records") != std::string::npos;
    EXPECT_TRUE(told);
  }
  // Both blocks share the one callback, so this single check covers every query above, those
  // answering 0 and those answering -1.
  EXPECT_TRUE(callback.calls.empty());
}

// A shadow query stops at the first structure that holds a hit, whichever
// kind it is, and answers as intersect does where nothing can be answered.
TEST(DefaultRayServer, AnyHitAnswersWhetherSomethingLiesAlongTheRay) {
  // The tags in use are 10 for the triangle and 20 for the plane, so a skip of 0 matches neither.
  // A maxDistance of 6.5 ends the ray short of the triangle at z = 3. The last row shows that
  // skipping the triangle must not end the search before the listed primitives are tried.
  struct Case {
    const char* name;
    bool triangle, listed;  // a triangle at z = 3, a listed plane at z = 2
    double maxDistance;
    int64_t skip;
    int expected;
  } cases[] = {
      {"nothing there", false, false, 1e30, 0, 0},
      {"a triangle", true, false, 1e30, 0, 1},
      {"a listed primitive", false, true, 1e30, 0, 1},
      {"both", true, true, 1e30, 0, 1},
      {"the triangle beyond the segment", true, false, 6.5, 0, 0},
      {"the skipped triangle", true, false, 1e30, 10, 0},
      {"the skipped triangle before a primitive", true, true, 1e30, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultRayServer server;
    PlanePrimitive plane(2);
    if (c.triangle) addQuadTriangle(server, 10, 3.0f);
    if (c.listed) server.addPrimitive(&plane, nullptr, 20);
    ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
    RayRecord ray = downRay();
    ray.maxDistance = c.maxDistance;
    ray.skipTag = c.skip;
    EXPECT_EQ(server.anyHit(ray, 0), c.expected);
    // The server is new for each case and queried once, so the count is 1 whether or not the
    // shadow ray hit something.
    EXPECT_EQ(server.getRaysTraced(), 1u);
  }
  DefaultRayServer unbuilt;
  RayRecord ray = downRay();
  EXPECT_EQ(unbuilt.anyHit(ray, 0), 0) << "not built";
  unbuilt.build(1, nullptr, nullptr, nullptr);
  EXPECT_EQ(unbuilt.anyHit(ray, 1), -1) << "thread index 1 of 1";
}

TEST(DefaultRayServer, IdentifiersWrapBeforeOverflowing) {
  DefaultRayServer server;
  EXPECT_EQ(server.newId(), 1);
  EXPECT_EQ(server.newId(), 2);
  EXPECT_EQ(server.newIds(10), 3);
  EXPECT_EQ(server.newId(), 13);
  // Reserves 2147483632 identifiers, 14 to 2147483645, which brings the counter right up to the
  // wrap.
  EXPECT_EQ(server.newIds(2147483647 - 14 - 1), 14);  // the next is now 2147483646
  EXPECT_EQ(server.newId(), 2147483646);
  EXPECT_EQ(server.newId(), 1);  // instead of 2147483647
  EXPECT_EQ(server.newId(), 2);

  DefaultRayServer runs;
  EXPECT_EQ(runs.newIds(2147483640 - 1), 1);  // the next is now 2^31 - 8
  // Ten identifiers from 2147483640 would run to 2147483649, past the largest 32-bit int. The
  // whole run restarts at 1 instead of being split, because the caller gets just the first
  // identifier and counts on from it. After the wrap, numbers handed out earlier come round again.
  EXPECT_EQ(runs.newIds(10), 1);
  EXPECT_EQ(runs.newId(), 11);
}

TEST(DefaultRayServer, TreeParametersComeFromTheRaycastParams) {
  struct ParamCase {
    int32_t maxLevels;
    // The expected values match keeping the low 16 bits as an unsigned number and then capping at
    // 100: 65600 - 65536 = 64, while -1 becomes 65535 and is capped to 100. Zero is kept as 0, not
    // replaced by the default of 40.
    int expected;
  } cases[] = {{60, 60}, {250, 100}, {65600, 64}, {-1, 100}, {0, 0}};
  for (const ParamCase& c : cases) {
    DefaultRayServer server;
    EXPECT_EQ(server.getRaycastParams().maxLevels, 40);
    RaycastParams p;
    p.maxLevels = c.maxLevels;
    p.faceLevelCoef = 3.5f;
    p.minLeafSize = 0.25f;
    server.setRaycastParams(p);
    server.build(3, nullptr, nullptr, nullptr);
    const auto& tree = server.getStaticTree();
    EXPECT_EQ(tree.maxLevels, c.expected) << c.maxLevels;
    EXPECT_EQ(tree.faceLevelCoef, 3.5f);
    EXPECT_EQ(tree.minLeafSize, 0.25f);
    EXPECT_EQ(tree.multithreaded, 1);
  }
}

TEST(DefaultRayServer, CountsEveryRayIncludingNestedOnes) { nestedQueriesLeaveTheOuterHitAlone(makeDefault); }

TEST(DefaultRayServer, PrimitiveCountsAreThoseOfTheLastFreeMem) {
  DefaultRayServer server;
  for (int i = 0; i < 5; i++) addQuadTriangle(server, 1 + i, float(i));
  PlanePrimitive plane(0.0f);
  server.addPrimitive(&plane, nullptr, 9);
  EXPECT_EQ(plane.id, 9);
  server.build(1, nullptr, nullptr, nullptr);
  // The counts are taken by freeMem, so after build alone the five triangles still read as 0.
  EXPECT_EQ(server.getPrimitiveCount(1), 0);
  server.freeMem();
  // Indexed by kind: entry 1 holds the five triangles, entry 5 the one listed plane, and entries 0
  // and 6 both give the total of 6.
  const int64_t expected[7] = {6, 5, 0, 0, 0, 1, 6};
  for (int kind = 0; kind <= 6; kind++) EXPECT_EQ(server.getPrimitiveCount(kind), expected[kind]) << kind;
  // freeMem emptied the triangles; the listed primitive stays until clear.
  server.build(1, nullptr, nullptr, nullptr);
  RecordingCallback callback;
  RayRecord ray = downRay();
  EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 1);
  // The plane lies at z = 0. Had the triangles survived freeMem, tag 5 at z = 4 would have been
  // the nearer hit and come first.
  EXPECT_EQ(callback.calls[0].tag, 9);
}

TEST(DefaultRayServer, MovingAndDynamicPrimitivesAreTaken) {
  DefaultRayServer server;
  // The same vertices serve as both positions of the moving triangle, so one that does not
  // actually move is accepted too.
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  PlanePrimitive plane(0.0f);
  EXPECT_EQ(server.addMovingTriangle(nullptr, 1, v, v, 0.0f, 1.0f), 1);
  EXPECT_EQ(server.addStaticDynamicPrimitive(&plane, nullptr, 2), 1);
  EXPECT_EQ(plane.id, 2);
  EXPECT_EQ(server.addMovingDynamicPrimitive(&plane, nullptr, 3), 1);
  EXPECT_EQ(plane.id, 3);
  // A null primitive is refused with 0, while the accepted ones return 1 and have the given tag
  // written to their id.
  EXPECT_EQ(server.addStaticDynamicPrimitive(nullptr, nullptr, 4), 0);
  EXPECT_EQ(server.addMovingDynamicPrimitive(nullptr, nullptr, 5), 0);
}

TEST(DefaultRayServer, BoxIsTheStaticTreesBox) {
  DefaultRayServer server;
  StaticBox box;
  EXPECT_TRUE(server.getBBox(&box)->isEmpty());
  const float v[9] = {1, 2, 3, 4, -5, 6, 0, 1, 9};
  server.addStaticTriangle(nullptr, 1, v);
  server.build(1, nullptr, nullptr, nullptr);
  server.getBBox(&box);
  // The corners are taken per axis and need not be vertices: x = 0 comes from the third vertex, y
  // = -5 from the second and z = 3 from the first.
  EXPECT_EQ(box.pmin, Vector(0, -5, 3));
  EXPECT_EQ(box.pmax, Vector(4, 2, 9));
}

// NaN or infinite vertices and degenerate faces are left out of the tree;
// the good faces around them are still found.
TEST(DefaultRayServer, BadTrianglesAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // In order: a NaN coordinate, an infinite one, three points on one line, three equal points, and
  // infinities of both signs. The last would stretch the box without limit in x and y if it were
  // let in.
  const float bad[][9] = {
      {nan, 0, 0, 1, 0, 0, 0, 1, 0},      {0, 0, 0, inf, 0, 0, 0, 1, 0},  {0, 0, 0, 1, 1, 1, 2, 2, 2},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},        {-inf, -inf, 5, inf, inf, 5, 0, 0, 5},
  };
  DefaultRayServer server;
  for (int i = 0; i < 5; i++) server.addStaticTriangle(nullptr, 100 + i, bad[i]);
  // Placed below the finite bad faces, so the ray passes their heights before it reaches tag 7.
  addQuadTriangle(server, 7, -2.0f);
  RecordingProgress progress;
  server.build(1, nullptr, &progress, nullptr);
  EXPECT_EQ(server.getStaticTree().getTreeFaceCount(), 1);
  StaticBox box;
  server.getBBox(&box);
  EXPECT_EQ(box.pmin, Vector(-10, -10, -2));
  RecordingCallback callback;
  RayRecord ray = downRay();
  EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 1);
  EXPECT_EQ(callback.calls[0].tag, 7);
}

// A ray beyond the range every server takes (the core's asserts past about
// 1.8e18) is a miss on this one too, with one warning a build; a ray within
// it still hits.
TEST(DefaultRayServer, RaysBeyondTheRangeAreMissesWithOneWarning) {
  DefaultRayServer server;
  addQuadTriangle(server, 7, 0.0f);
  RecordingProgress progress;
  ASSERT_EQ(server.build(1, nullptr, &progress, nullptr), 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Origin and direction are tried separately: the third row starts well within range and fails on
  // the length of its direction alone.
  const struct {
    const char* what;
    double origin[3];
    Vector direction;
  } cases[] = {
      {"origin at 2e18", {0.1, 0.2, 2e18}, Vector(0, 0, -1)},
      {"origin not a number", {nan, 0.2, 10}, Vector(0, 0, -1)},
      {"direction beyond the range", {0.1, 0.2, 10}, Vector(0, 0, -1e19f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RayRecord ray;
    ray.setRay(c.origin, c.direction, 0.0, 1e30);
    RecordingCallback callback;
    EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 0);
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].result, 0);
    EXPECT_EQ(server.anyHit(ray, 0), 0);
  }
  int warnings = 0;
  for (const RecordingProgress::Entry& e : progress.entries())
    if (e.kind == ProgressCallback::lineWarning && e.text.find("beyond the ray server's range of 1e+18") != std::string::npos)
      warnings++;
  // Three intersect and three anyHit calls went out of range, yet one warning is expected, so a
  // frame full of such rays does not flood the log.
  EXPECT_EQ(warnings, 1);
  RecordingCallback callback;
  // Traced after the warning, on the same build, to show that the earlier misses do not stop the
  // server from answering.
  RayRecord near = downRay(1e6);
  EXPECT_EQ(server.intersect(near, 0, &callback, 0.0), 1);
}

}  // namespace
}  // namespace TeskRaycast
