// The Ornatrix import over the fake Ornatrix, in process, on both routes
// (the two hair interfaces, and the hair object classes read by their
// members): shared and per-strand counts, a strand of one vertex among
// longer ones and the vertices the strands after it read, the width curve
// (through its interface, or OrnaCore's evaluator only while OrnaCore is
// loaded), the width map at the roots, material ids and the root-face
// bound, generated W, a hair system that claims fewer vertices than it
// numbers, and an object that is no Ornatrix hair.
#include "host/hair/ornatrix/OrnatrixImport.h"
#include "host/hair/ornatrix/TeskOrnatrix.h"
#include "platform/host/outside/ornatrix/FakeOrnatrix.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "host/hair/bridge/HairBridgeShade.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRaycaster.h"
#include "platform/core/TeskRayServer.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/trender/TeskCore.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TUtils {
namespace {

// Strand s of n vertices: (s, j, 0) in strand space; uvw (s / 10, j, 0.5).
fakeox::Groom groom(const std::vector<int>& counts) {
  fakeox::Groom g;
  for (size_t s = 0; s < counts.size(); s++) {
    std::vector<Point3> strand;
    std::vector<Point3> uvw;
    for (int j = 0; j < counts[s]; j++) {
      strand.push_back(Point3(float(s), float(j), 0));
      uvw.push_back(Point3(float(s) / 10, float(j), 0.5f));
    }
    g.strands.push_back(strand);
    g.uvw.push_back(uvw);
  }
  g.baseWidth = 0.5f;
  return g;
}

// A width map black where u < 0.15 (the first two strands), white elsewhere.
class HalfBlackMap : public Texmap {
public:
  ::AColor EvalColor(ShadeContext& sc) override {
    const Point3 uv = sc.UVW(1);
    const float v = uv.x < 0.15f ? 0.0f : 1.0f;
    return ::AColor(v, v, v, 1);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  void Update(TimeValue, Interval&) override { updates++; }
  Class_ID ClassID() override { return Class_ID(0x0f0a4e09, 1); }
  int updates = 0;
};

enum class Route { interfaces, object };

std::unique_ptr<Object> hairOf(fakeox::Groom g, Route route) {
  if (route == Route::interfaces) return std::make_unique<fakeox::InterfaceHair>(std::move(g));
  return std::make_unique<fakeox::ObjectHair>(std::move(g), ornatrix::rootedHairObjectClass());
}

struct Imported {
  int answer = 0;
  HairStrandData record;
};

Imported import(Object* hair, const Matrix3& nodeTM = Matrix3(), int generateW = 0) {
  HairBridgeInstanceStatic instance;
  instance.importTM = nodeTM;
  TeskOrnatrixGeom geom;
  geom.generateW = generateW;
  Imported out;
  out.answer = importOrnatrixHair(instance, hair, &geom, out.record, 0);
  return out;
}

TEST(OrnatrixImport, CountsOffsetsAndTheVerticesEachStrandReads) {
  struct Case {
    const char* label;
    std::vector<int> counts;
    int uniform;
    std::vector<int> stored, first;
  };
  const std::vector<Case> cases = {
      {"one count for all", {3, 3, 3}, 1, {3}, {}},
      {"one different count", {3, 4, 3}, 0, {3, 4, 3}, {0, 3, 7}},
      {"a strand of one vertex among longer ones", {3, 1, 4, 2}, 0, {3, 0, 4, 2}, {0, 3, 3, 7}},
      {"strands of none and one vertex", {0, 1, 3}, 0, {0, 0, 3}, {0, 0, 0}},
      {"every strand of one vertex", {1, 1}, 1, {0}, {}},
  };
  for (Route route : {Route::interfaces, Route::object}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (route == Route::object ? " (object route)" : " (interfaces)"));
      auto hair = hairOf(groom(c.counts), route);
      // The node moves everything by (10, 0, 0).
      const Imported im = import(hair.get(), TransMatrix(Point3(10, 0, 0)));
      ASSERT_EQ(im.answer, 1);
      const HairStrandData& r = im.record;
      EXPECT_EQ(r.uniformCounts, c.uniform);
      EXPECT_EQ(r.vertexCounts, c.stored);
      EXPECT_EQ(r.firstVertex, c.first);
      EXPECT_EQ(r.boxMargin, 1.0f);
      // Each kept strand holds its own vertices: (s + 10, j, 0), whatever
      // strands of fewer than two vertices came before it.
      for (int s = 0; s < r.strandCount; s++)
        for (int j = 0; j < r.countOf(s); j++) {
          const Vector p = r.points[size_t(r.firstOf(s) + j)];
          EXPECT_EQ(p.x, float(s) + 10) << "strand " << s << " vertex " << j;
          EXPECT_EQ(p.y, float(j)) << "strand " << s << " vertex " << j;
          EXPECT_EQ(r.uvwChannels[0][size_t(r.firstOf(s) + j)].y, float(j));
        }
    }
  }
}

TEST(OrnatrixImport, WidthsFromTheCurveAndTheMap) {
  HalfBlackMap map;
  struct Case {
    const char* label;
    Route route;
    bool curve, withMap, coreLoaded;
    float rootWidth, tipWidth;
  };
  // Ordered: OrnaCore is loaded once a case asks for it and stays loaded.
  const std::vector<Case> cases = {
      {"no curve", Route::interfaces, false, false, false, 0.5f, 0.5f},
      {"the interface's curve, 0 at the tip", Route::interfaces, true, false, false, 0.5f, 0},
      {"the object's curve without OrnaCore", Route::object, true, false, false, 0.5f, 0.5f},
      {"the object's curve with OrnaCore loaded", Route::object, true, false, true, 0.5f, 0},
      {"a width map black for two strands", Route::interfaces, false, true, true, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.coreLoaded) ASSERT_TRUE(dlopen(TESK_ORNACORE, RTLD_NOW)) << dlerror();
    bindCurveEvaluator();
    EXPECT_EQ(curveEvaluator() != nullptr, c.coreLoaded);
    fakeox::Groom g = groom({3, 3, 3, 3});
    g.hasCurve = c.curve;
    g.curve = {1.0f, 0.0f};
    if (c.withMap) g.widthMap = &map;
    auto hair = hairOf(g, c.route);
    const Imported im = import(hair.get());
    const HairStrandData& r = im.record;
    ASSERT_EQ(im.answer, 1);
    for (int s = 0; s < 4; s++) {
      EXPECT_NEAR(r.widths[size_t(r.firstOf(s))], c.rootWidth, 1e-6);
      EXPECT_NEAR(r.widths[size_t(r.firstOf(s) + 2)], c.tipWidth, 1e-6);
      EXPECT_NEAR(r.widths[size_t(r.firstOf(s) + 1)], (c.rootWidth + c.tipWidth) / 2, 1e-6);
    }
    const float tipSide = r.sideA[size_t(r.firstOf(0) + 2)].length();
    EXPECT_NEAR(tipSide, c.tipWidth == 0 || c.withMap ? hairSideFloor : c.tipWidth, 1e-7);
    if (c.withMap) {
      ASSERT_EQ(r.strandScale.size(), 4u);
      EXPECT_EQ(r.strandScale, (std::vector<float>{0, 0, 1, 1}));
      EXPECT_NEAR(r.sideA[size_t(r.firstOf(3))].length(), 0.5f, 1e-6);
    } else {
      EXPECT_TRUE(r.strandScale.empty());
    }
    forgetCurveEvaluator();
  }
  EXPECT_EQ(map.updates, 1);
}

TEST(OrnatrixImport, MaterialIdsFromTheRootFaces) {
  struct Case {
    const char* label;
    Route route;
    bool mesh;
    std::vector<unsigned> ids;
  };
  for (const Case& c : std::vector<Case>{{"interfaces", Route::interfaces, true, {7, 9, 0, 0}},
                                         {"object route", Route::object, true, {7, 9, 0, 0}},
                                         {"no distribution mesh", Route::interfaces, false, {}},
                                         {"object route without roots", Route::object, false, {}}}) {
    SCOPED_TRACE(c.label);
    fakeox::Groom g = groom({2, 2, 2, 2});
    g.hasMesh = c.mesh;
    g.mesh.setNumVerts(3);
    g.mesh.setNumFaces(2);
    g.mesh.faces[0].setMatID(7);
    g.mesh.faces[1].setMatID(9);
    // The last two roots name a face beyond the mesh, and a negative one.
    g.rootFaces = {0, 1, 2, -1};
    auto hair = hairOf(g, c.route);
    const Imported im = import(hair.get());
    EXPECT_EQ(im.record.materialIds, c.ids);
  }
}

TEST(OrnatrixImport, GeneratedWRunsRootToTip) {
  auto hair = hairOf(groom({4, 3}), Route::interfaces);
  const Imported im = import(hair.get(), Matrix3(), 1);
  ASSERT_EQ(im.record.generateW, 1);
  for (int s = 0; s < 2; s++) {
    const int n = im.record.countOf(s);
    EXPECT_NEAR(hairUvwAt(im.record, {s, 0, 0}).z, 0, 1e-7);
    EXPECT_NEAR(hairUvwAt(im.record, {s, n - 2, 1}).z, 1, 1e-7);
    EXPECT_NEAR(hairUvwAt(im.record, {s, 1, 0}).z, 1.0f / float(n - 1), 1e-6);
  }
}

TEST(OrnatrixImport, AMiscountedTotalIsNeverReadPast) {
  for (Route route : {Route::interfaces, Route::object}) {
    fakeox::Groom g = groom({3, 4, 3});
    g.claimedVertexTotal = 5;
    auto hair = hairOf(g, route);
    const Imported im = import(hair.get());
    ASSERT_EQ(im.answer, 1);
    EXPECT_EQ(im.record.points.size(), 5u);
    EXPECT_EQ(im.record.countOf(0), 3);
    EXPECT_EQ(im.record.countOf(1), 0);  // would reach past the total
    EXPECT_EQ(im.record.countOf(2), 0);
  }
}

TEST(OrnatrixImport, AnObjectThatIsNoOrnatrixHairIsRefused) {
  fakeox::Groom g = groom({3, 3});
  // The object route for a class that is none of Ornatrix's three.
  fakeox::ObjectHair other(g, Class_ID(0x1234, 0x5678));
  const Imported im = import(&other);
  EXPECT_EQ(im.answer, 0);
  EXPECT_EQ(im.record.strandCount, 0);
  EXPECT_TRUE(im.record.points.empty());
  for (Class_ID c : {ornatrix::hairObjectClass(), ornatrix::hairObjectClass2()}) {
    fakeox::ObjectHair known(g, c);
    EXPECT_EQ(import(&known).answer, 1);
    EXPECT_TRUE(import(&known).record.materialIds.empty());  // only the rooted class has roots
  }
}

// What an expansion hands the core, kept.
struct Collect : DynamicRaycasterBase {
  std::vector<GenericPrimitive*> children;
  int next = 1;
  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    p->owner = owner;
    p->id = id;
    children.push_back(p);
  }
  void forgetPrimitive(int, GenericPrimitive*) override {}
  int newId() override { return next++; }
  int newIds(int n) override {
    const int first = next;
    next += n;
    return first;
  }
};

TEST(OrnatrixImport, AHitOnAStrandAnswersFromItsRecord) {
  // Strands along y: strand s's vertex j at (s, j, 0); W generated.
  auto hair = hairOf(groom({4, 1, 3}), Route::interfaces);
  Imported im = import(hair.get(), Matrix3(), 1);
  ASSERT_EQ(im.answer, 1);
  im.record.materialIds = {3, 4, 5};
  HairBridgeShadeData<StaticHairMotion> shadeData;
  HairBridgeShadeInstance<StaticHairMotion> shadeInstance;
  HairBridgePrimitiveStatic primitive(&im.record, &shadeData, &shadeInstance, &shadeData);
  Collect collect;
  EXPECT_GT(primitive.expand(0, &collect), 0);
  ASSERT_EQ(collect.children.size(), 3u);  // one strand a record strand, the empty one too
  const std::vector<GenericPrimitive*> strands = collect.children;
  for (GenericPrimitive* s : strands) static_cast<StaticHairStrand*>(s)->expand(0, &collect);
  // The segment of strand s starting at vertex k.
  auto segmentOf = [&](int s, int k) -> StaticHairSegmentLine* {
    for (GenericPrimitive* p : collect.children)
      if (auto* seg = dynamic_cast<StaticHairSegmentLine*>(p))
        if (seg->strand().strandId == primitive.firstId + s && seg->vertexIndex() == k) return seg;
    return nullptr;
  };
  struct Case {
    const char* label;
    int strand, segment;
    float along;  // where the ray crosses the segment
    Vector uvw, point;
  };
  for (const Case& c : std::vector<Case>{{"the root segment", 0, 0, 0.25f, {0, 0.25f, 0.25f / 3}, {0, 0.25f, 0}},
                                         {"the middle", 0, 1, 0.5f, {0, 1.5f, 0.5f}, {0, 1.5f, 0}},
                                         {"the tip of the last segment", 2, 1, 1.0f, {0.2f, 2, 1}, {2, 2, 0}}}) {
    SCOPED_TRACE(c.label);
    StaticHairSegmentLine* seg = segmentOf(c.strand, c.segment);
    ASSERT_TRUE(seg);
    // A ray along -z through the segment's point.
    const double origin[3] = {double(c.strand), double(c.segment) + c.along, 5};
    RayRecord ray;
    ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
    ray.hit.primitive = seg;
    ray.hit.surfaceTag = seg->strand().strandId;
    ray.hit.distance = 5;
    IntersectionData info;
    ASSERT_EQ(primitive.setupHit(ray, info), 1);
    EXPECT_EQ(info.faceIndex, c.strand);
    TeskContext context;
    context.setRayResult(1, info, 0);
    EXPECT_NEAR((shadeData.getUVWcoords(context, 1) - c.uvw).length(), 0, 1e-5);
    EXPECT_NEAR((shadeInstance.getBasePoint(context, 1) - c.point).length(), 0, 1e-5);
    // The hair's direction is the strand's: along y.
    MayaHairRecord hairData;
    auto* hairPart = static_cast<TeskMayaHairDataInterface*>(shadeData.getInterface(EXT_MAYA_HAIR_DATA));
    ASSERT_TRUE(hairPart);
    hairPart->getHairData(context, hairData);
    EXPECT_NEAR((hairData.direction - Vector(0, 1, 0)).length(), 0, 1e-5);
    auto* surface = static_cast<SurfaceInfoInterface*>(shadeData.getInterface(EXT_SURFACE_INFO));
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->getMaterialID(context), 3 + c.strand);
  }
  // A hit on no strand of a bridge primitive: the neutral answers.
  TeskContext none;
  EXPECT_EQ(shadeData.getUVWcoords(none, 1).length(), 0.0f);
  EXPECT_NEAR((HairBridgeShadeData<StaticHairMotion>::tangentAt(none) - Vector(0, 0, 1)).length(), 0, 0);
  for (GenericPrimitive* s : strands) static_cast<StaticHairStrand*>(s)->collapse(0, &collect);
  EXPECT_GT(primitive.collapse(0, &collect), 0);
}

TEST(OrnatrixImport, TheMovingInstanceImportsEachInnerSampleTwice) {
  struct Case {
    const char* label;
    int samples;
    double start, end;
    std::vector<TimeValue> times;
  };
  for (const Case& c : std::vector<Case>{{"three samples", 3, 0, 160, {0, 80, 80, 160}},
                                         {"one sample is raised to two", 1, 0, 160, {0, 160}},
                                         {"ticks truncated", 4, 10, 110, {10, 43, 43, 76, 76, 109}}}) {
    SCOPED_TRACE(c.label);
    HostScene scene;
    HostSceneNode* node = scene.newNode("hair");
    node->setObject(new fakeox::InterfaceHair(groom({3, 3})));
    TeskCore core;
    core.getSequenceData().motionBlur = 1;
    core.getSequenceData().geomSamples = c.samples;
    core.getFrameData().start = c.start;
    core.getFrameData().end = c.end;
    TeskOrnatrixGeom geom;
    geom.hairNode = node;
    std::unique_ptr<TRenderInstance> made(geom.newRenderInstance(node, &core, 0));
    auto* moving = dynamic_cast<HairBridgeInstanceMoving*>(made.get());
    ASSERT_TRUE(moving);
    moving->frameBegin(TimeValue(c.start), &core);
    EXPECT_EQ(moving->importTimes, c.times);
    const int intervals = int(c.times.size() / 2);
    ASSERT_EQ(int(moving->records.size()), intervals);
    EXPECT_EQ(moving->compileGeometry(&core), intervals);
    EXPECT_EQ(int(moving->primitives.size()), intervals);
    for (int i = 0; i < intervals; i++) {
      EXPECT_FLOAT_EQ(moving->records[size_t(i)].timeStart, float(i) / float(intervals));
      EXPECT_FLOAT_EQ(moving->records[size_t(i)].timeEnd, float(i + 1) / float(intervals));
      EXPECT_EQ(moving->records[size_t(i)].strandCount, 2);
    }
    moving->renderEnd(&core);
    EXPECT_TRUE(moving->records.empty() && moving->primitives.empty());
  }
  // Without motion blur the instance is the static one.
  TeskCore still;
  TeskOrnatrixGeom geom;
  std::unique_ptr<TRenderInstance> made(geom.newRenderInstance(nullptr, &still, 0));
  EXPECT_TRUE(dynamic_cast<HairBridgeInstanceStatic*>(made.get()));
}

}  // namespace
}  // namespace TUtils
