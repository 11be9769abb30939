// GeomMayaHair's records, their validation, the hair shade data at a hit,
// and the instance's primitives in a ray server, in-process.
#include "geometry/hair/tests/HairTestKit.h"

#include "framework/base/InterfaceIds.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskIntersectionData.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace HairTest {
namespace {

// Drives a GeomMayaHair plug-in through a fixture: lists are set as parameters, a frame is begun,
// and then getHairData hands out one record per time. The tests read those records directly, wrap
// them in static or moving primitives, or let an instance build the primitives from transforms and
// times. Shading is asked through the primitive's shade data at made-up hits of strand, segment
// and position, so no ray is traced. Parameters come before the frame, and primitives are
// collapsed or cleared before the ray server or raycaster they entered goes away.
std::vector<int> toVector(const SharedArray<int>& a) {
  return std::vector<int>(a.ptr(), a.ptr() + a.size());
}

void expectColor(const Color& c, const Color& e, float tol = 1e-6f) {
  EXPECT_NEAR(c.r, e.r, tol);
  EXPECT_NEAR(c.g, e.g, tol);
  EXPECT_NEAR(c.b, e.b, tol);
}

// Each strand starts where the one before ends, so counts 3, 2, 4 give first vertices 0, 3, 5 and
// nine vertices in all.
TEST(HairData, FirstVerticesAndRecordsByTime) {
  HairFixture f;
  f.straightStrands({3, 2, 4});
  f.frame();
  const HairData& a = f.hair->getHairData(0.5);
  EXPECT_EQ(toVector(a.firstVertex), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(a.totalVertices(), 9);
  // Comparing addresses shows whether a record is reused: a time 5e-9 away finds the same record,
  // one 1e-6 away makes a second, hence the count of 2.
  EXPECT_EQ(&f.hair->getHairData(0.5 + 5e-9), &a);
  EXPECT_NE(&f.hair->getHairData(0.5 + 1e-6), &a);
  EXPECT_EQ(f.hair->recordCount(), 2);
  // The end of the frame drops the records, so references such as a must not be read after it.
  f.hair->frameEnd(&f.renderer);
  EXPECT_EQ(f.hair->recordCount(), 0);
  EXPECT_EQ(f.warningsNaming("tuft"), 0);
}

// Bad lists: the valid strands stay, one warning names the plug-in, and
// nothing is read past a list.
TEST(HairData, MalformedListsKeepTheValidStrands) {
  // A negative count takes up no vertices: in {3, -2, 2} the last strand starts at 3. In the
  // overflow case the sum is 2147483647 + 2147483647 + 2 = 2^32, which wraps to 0 in 32 bits and
  // would then seem to fit in five vertices.
  struct Case {
    const char* label;
    std::vector<int> counts;
    int vertices;
    std::vector<int> kept, first;
    int warnings;
  } cases[] = {
      {"consistent", {2, 3}, 5, {2, 3}, {0, 2}, 0},
      {"no strands", {}, 0, {}, {}, 0},
      {"negative count", {3, -2, 2}, 5, {3, 2}, {0, 3}, 1},
      {"past the vertices", {3, 4, 1}, 5, {3}, {0}, 1},
      {"counts whose sum overflows 32 bits", {2147483647, 2147483647, 2}, 5, {}, {}, 1},
      {"no vertices at all", {2}, 0, {}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HairFixture f;
    f.counts(c.counts);
    std::vector<Vector> v;
    for (int i = 0; i < c.vertices; i++) v.push_back(Vector(float(i), 0, 0));
    f.vertices(v);
    f.floats("widths", {0.1f});  // shorter than the vertices
    f.frame();
    const HairData& d = f.hair->getHairData(0);
    EXPECT_EQ(toVector(d.vertexCounts), c.kept);
    EXPECT_EQ(toVector(d.firstVertex), c.first);
    EXPECT_LE(d.totalVertices(), c.vertices);
    EXPECT_EQ(f.warningsNaming("tuft"), c.warnings);
    // Past the lists the defaults.
    EXPECT_EQ(d.widthAt(1), 0.0f);
    // No colour lists are set in any case, so these lookups must give white and black even where
    // the record holds no strand.
    expectColor(d.colorAt(0), Color(1, 1, 1));
    expectColor(d.incandescenceAt(0), Color(0, 0, 0));
  }
}

// Strands of 5 and 4 vertices put the second strand's vertices at 5 to 8 of the colour list. The
// values there differ from the first strand's, so a lookup that forgets the strand's first vertex
// gives a wrong colour.
TEST(HairShadeData, ValuesBlendTheSegmentsVertices) {
  HairFixture f;
  f.straightStrands({5, 4});
  f.colors("colors", {Color(0, 0, 0), Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1),
                      Color(1, 0, 0), Color(0, 0, 1), Color(0.2f, 0.4f, 0.6f), Color(0.6f, 0.4f, 0.2f)});
  f.colors("incandescence", {Color(0, 0, 0), Color(0.5f, 0.5f, 0.5f)});  // the rest black
  f.set("opacity", TeskParamValue::ofFloat(0.25));
  f.frame();
  auto inst = f.instance();
  const HairData& data = f.hair->getHairData(0);
  StaticMayaHairPrimitive prim(inst.get(), 0, data, data, &f.hair->sideTables());
  MayaHairShadeData& sd = *prim.shadeData;
  auto* maya = static_cast<TeskMayaHairDataInterface*>(sd.getInterface(EXT_MAYA_HAIR_DATA));
  auto* fur = static_cast<TeskFurSamplingInterface*>(sd.getInterface(EXT_TESK_FUR_SAMPLING));
  auto* generic = static_cast<TeskGenericHairSamplingInterface*>(sd.getInterface(EXT_TESK_GENERIC_HAIR_SAMPLING));
  // The calls below go straight through these pointers, so a missing interface has to end the test
  // here.
  ASSERT_TRUE(maya && fur && generic);

  // The second strand's third segment: global vertex 5 + 2 = 7.
  ShadingTestContext c = hitOn(1, 2, 0.5f);
  int g = -1;
  float p = -1;
  generic->getSampleLocation(c, g, p);
  EXPECT_EQ(g, 7);
  EXPECT_EQ(p, 0.5f);
  // Halfway between vertex 7 (0.2, 0.4, 0.6) and vertex 8 (0.6, 0.4, 0.2) each channel is 0.4.
  // Transparency is one minus the opacity, 1 - 0.25 = 0.75.
  expectColor(maya->getColor(c), Color(0.4f, 0.4f, 0.4f));
  expectColor(maya->getTransparency(c), Color(0.75f, 0.75f, 0.75f));
  // Four vertices make three segments, so the middle of segment 2 lies at (2 + 0.5) / 3 along the
  // strand.
  EXPECT_NEAR(fur->getStrandPosition(c), 2.5f / 3.0f, 1e-6f);

  ShadingTestContext first = hitOn(0, 0, 0.25f);
  expectColor(maya->getColor(first), Color(0.25f, 0, 0));
  expectColor(maya->getIncandescence(first), Color(0.125f, 0.125f, 0.125f));
  // Segment 3 joins vertices 3 and 4, both past the two incandescence entries, so both ends of the
  // blend are black.
  expectColor(maya->getIncandescence(hitOn(0, 3, 0.5f)), Color(0, 0, 0));
  // No segment there: the defaults, nothing read.
  expectColor(maya->getColor(hitOn(0, 4, 0.5f)), Color(1, 1, 1));
  // There is no strand 2. The hit before it names segment 4 of a strand whose last is 3; blending
  // on regardless would mix in vertex 5, the red root of the next strand.
  expectColor(maya->getColor(hitOn(2, 0, 0.5f)), Color(1, 1, 1));
  EXPECT_EQ(prim.shadeInstance->getVelocity(c).length(), 0.0f);
}

// The strand turns from +x to +y at its middle vertex. A later segment starts with the direction
// of the segment before it and reaches its own at its end; halfway, the mean (0.5, 0.5, 0) is
// normalized to sqrt(0.5) in x and y. The first segment has none before it and keeps its own
// direction throughout.
TEST(HairShadeData, DirectionBlendsFromTheIncomingSegment) {
  HairFixture f;
  f.counts({3});
  f.vertices({Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)});
  f.frame();
  auto inst = f.instance();
  const HairData& data = f.hair->getHairData(0);
  StaticMayaHairPrimitive prim(inst.get(), 0, data, data, &f.hair->sideTables());
  struct Case {
    const char* label;
    int segment;
    float p;
    Vector expected;
  } cases[] = {
      {"first segment", 0, 0.7f, Vector(1, 0, 0)},
      {"later segment at its start", 1, 0, Vector(1, 0, 0)},
      {"later segment at its end", 1, 1, Vector(0, 1, 0)},
      {"later segment halfway", 1, 0.5f, Vector(std::sqrt(0.5f), std::sqrt(0.5f), 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MayaHairRecord r;
    prim.shadeData->getHairData(hitOn(0, c.segment, c.p), r);
    EXPECT_NEAR((r.direction - c.expected).length(), 0, 1e-5f);
  }
}

// The instance's primitives by sample count and motion blur.
TEST(MayaHairInstance, OneStaticOrOneMovingPrimitivePerInterval) {
  // Moving primitives need both blur and more than one sample; n samples then bound n - 1
  // intervals, so three give two.
  struct Case {
    const char* label;
    int samples;
    bool blur;
    bool expectStatic;
    size_t moving;
  } cases[] = {
      {"one sample, blur on", 1, true, true, 0},
      {"three samples, blur off", 3, false, true, 0},
      {"three samples, blur on", 3, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HairFixture f;
    f.straightStrands({3, 2});
    f.frame();
    TeskRaycast::DefaultRayServer server;
    f.renderer.getSequenceData().rayServer = &server;
    f.renderer.getSequenceData().motionBlur.on = c.blur;
    auto inst = f.instance();
    const std::vector<TraceTransform> tms(size_t(c.samples), TraceTransform{Transform::identity()});
    std::vector<double> times;
    // Spreads the samples evenly over 0 to 1: three give 0, 0.5 and 1. The max keeps a single
    // sample from dividing zero by zero.
    for (int i = 0; i < c.samples; i++) times.push_back(double(i) / std::max(1, c.samples - 1));
    inst->clearGeometry();
    inst->compileGeometry(&f.renderer, tms.data(), times.data(), c.samples);
    EXPECT_EQ(inst->staticPrimitive != nullptr, c.expectStatic);
    // Fatal on a mismatch, because the loop below indexes up to the expected count.
    ASSERT_EQ(inst->movingPrimitives.size(), c.moving);
    for (size_t i = 0; i < c.moving; i++) {
      EXPECT_EQ(inst->movingPrimitives[i]->t0, float(i) / 2);
      EXPECT_EQ(inst->movingPrimitives[i]->t1, float(i + 1) / 2);
    }
    // Clearing comes while the server is still set. The pointer is then reset because the server
    // is a local that is destroyed before the fixture holding the renderer.
    inst->clearGeometry();
    f.renderer.getSequenceData().rayServer = nullptr;
  }
}

// A change of vertex counts between two samples renders that interval at rest.
TEST(MayaHairInstance, TopologyChangeStopsTheMotion) {
  // The fixture's lists are replaced between the two calls, so the records for times 0 and 1 hold
  // three and two vertices. Both are kept as copies.
  HairFixture f;
  f.straightStrands({3});
  f.frame();
  const HairData first = f.hair->getHairData(0);
  f.counts({2});
  f.vertices({Vector(0, 5, 0), Vector(1, 5, 0)});
  const HairData second = f.hair->getHairData(1);
  auto inst = f.instance(2);
  MovingMayaHairPrimitive changed(inst.get(), 0, first, second, &f.hair->sideTables());
  // Same pointer, not just equal counts: the primitive uses the first record at both ends of the
  // interval. Vertex 2 has no partner in the second record, so its velocity could not be worked
  // out from the pair.
  EXPECT_EQ(changed.data1.vertexCounts.ptr(), first.vertexCounts.ptr());
  for (int g = 0; g < 3; g++) EXPECT_EQ(changed.pointVelocity(g).length(), 0.0f);
  MovingBox box;
  changed.getBBox(box);
  EXPECT_EQ(box.vbox.pmax.y, 0.0f);
}

// Identifiers and bytes over expand, collapse, expand; the box takes the
// ribbon's raised width.
struct RecordingRaycaster : DynamicRaycasterBase {
  int nextId = 100;
  std::vector<int> ids;
  int live = 0;
  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    // Stores owner and identifier on the primitive, as the caller passes them in.
    p->owner = owner;
    p->id = id;
    ids.push_back(id);
    live++;
  }
  void forgetPrimitive(int, GenericPrimitive*) override { live--; }
  int newId() override { return newIds(1); }
  // Hands out a run of consecutive identifiers and returns the first: a request for 3 gives 100 to
  // 102 and the next run starts at 103. A second expand that asked for new ones would therefore
  // show up as different ids.
  int newIds(int count) override {
    const int first = nextId;
    nextId += count;
    return first;
  }
};

TEST(MayaHairPrimitive, ExpandCollapseExpandKeepsIdentifiersAndBytes) {
  HairFixture f;
  f.straightStrands({3, 2, 4});
  // Only the middle strand, vertices 3 and 4, has width. Its 0.5 sets the box's lower x and y,
  // while the zero-width strands on either side set its z ends.
  f.floats("widths", {0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0});
  f.frame();
  auto inst = f.instance();
  const HairData& data = f.hair->getHairData(0);
  StaticMayaHairPrimitive prim(inst.get(), 0, data, data, &f.hair->sideTables());
  StaticBox box;
  prim.getBBox(box);
  // Strands of width 0 at z = 0 and z = 2 widen the box by the ribbon's 0.001.
  EXPECT_FLOAT_EQ(box.pmin.z, -0.001f);
  EXPECT_FLOAT_EQ(box.pmax.z, 2.001f);
  EXPECT_FLOAT_EQ(box.pmin.x, -0.5f);
  EXPECT_FLOAT_EQ(box.pmin.y, -0.5f);

  RecordingRaycaster rc;
  const int bytes = prim.expand(nullptr, 0, &rc);
  // One strand object for each of the three strands, plus three Vectors for each of the nine
  // vertices.
  EXPECT_EQ(bytes, int(3 * sizeof(StaticHairStrand) + 9 * 3 * sizeof(Vector)));
  const std::vector<int> firstIds = rc.ids;
  EXPECT_EQ(firstIds, (std::vector<int>{100, 101, 102}));
  // Identifiers follow strand order, so 102 is the third strand, with 4 vertices.
  EXPECT_EQ(prim.getVertexCount(102), 4);
  // Collapse must report the bytes expand reported, and forget each primitive that was inserted,
  // which brings live back to 0.
  EXPECT_EQ(prim.collapse(nullptr, 0, &rc), bytes);
  EXPECT_EQ(rc.live, 0);
  // Emptied so that the second expand's identifiers are compared on their own.
  rc.ids.clear();
  EXPECT_EQ(prim.expand(nullptr, 0, &rc), bytes);
  EXPECT_EQ(rc.ids, firstIds);
  prim.collapse(nullptr, 0, &rc);
}

}  // namespace
}  // namespace HairTest
