// The Hair Farm import over the fake Hair Farm, and the bridge's instances,
// in process: vertex counts (shared, per strand, strands of one vertex and
// of none), points through the node transform, widths, each channel's
// strand (u, v) with Hair Farm's w, the segment record's own bytes never
// read, bounded counts; a hit answers the channel asked for (none past the
// record's) with u and v fixed along the strand; the static instance's
// velocity transform, width-grown box, primitive gone at each frame end and
// record cleared at the render's end, and a frame without Hair Farm hair
// rendering none with one warning; the moving instance's intervals keep
// the first sample's channels and report nothing.
#include "geometry/hairstrands/HairSegmentLine.h"
#include "host/hair/bridge/HairBridgeShade.h"
#include "host/hair/hairfarm/HairFarmImport.h"
#include "host/hair/hairfarm/TeskHairFarm.h"
#include "host/hair/hairfarm/tests/HairFarmFixture.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRaycaster.h"
#include "platform/core/TeskRayServer.h"
#include "platform/host/HostScene.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/testing/RecordingRaycaster.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace TUtils {
namespace {

struct Imported {
  HairStrandData record;
  int segmentReads = 0;
};

Imported import(fakehf::HairFarmObject& hf, int hairIndex, const Matrix3& nodeTM = Matrix3(), int generateW = 0,
                TeskCore* core = nullptr) {
  HairBridgeInstanceStatic instance;
  TeskHairFarmGeom geom;
  geom.hairIndex = hairIndex;
  geom.generateW = generateW;
  instance.init(&geom, nullptr, core, 0);
  instance.importTM = nodeTM;
  Imported out;
  EXPECT_EQ(importHairFarmObject(instance, &hf, &geom, out.record, 0), 1);
  out.segmentReads = hf.segmentReads;
  return out;
}

TEST(HairFarmImport, CountsPointsWidthsAndEveryChannel) {
  struct Case {
    const char* label;
    std::vector<int> counts;
    int uniform;
    std::vector<int> stored, first;
  };
  const std::vector<Case> cases = {
      {"one count for all", {3, 3, 3}, 1, {3}, {}},
      {"one different count", {3, 4, 3}, 0, {3, 4, 3}, {0, 3, 7}},
      {"a strand of one vertex among longer ones", {3, 1, 4}, 0, {3, 0, 4}, {0, 3, 3}},
      {"a strand without vertices", {0, 3}, 0, {0, 3}, {0, 0}},
      {"every strand of one vertex", {1, 1}, 1, {0}, {}},
      {"no strands", {}, 1, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Hair object 1 is read; hair object 0 holds other strands.
    fakehf::Groom g;
    g.hairs = {hairObject(0, {5, 5}), hairObject(1, c.counts)};
    fakehf::HairFarmObject hf(g);
    // Points scale by 2 and move by (5, 0, 0): p x M in rows.
    const Imported im = import(hf, 1, ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(5, 0, 0)));
    const HairStrandData& r = im.record;
    EXPECT_EQ(r.uniformCounts, c.uniform);
    EXPECT_EQ(r.vertexCounts, c.stored);
    EXPECT_EQ(r.firstVertex, c.first);
    EXPECT_EQ(r.boxMargin, 1.0f);
    EXPECT_TRUE(r.strandScale.empty() && r.materialIds.empty());
    ASSERT_EQ(r.uvwChannels.size(), 2u);
    int segments = 0, total = 0;
    for (int s = 0; s < r.strandCount; s++) {
      const int n = r.countOf(s);
      total += n;
      segments += n > 0 ? n - 1 : 0;
      for (int j = 0; j < n; j++) {
        SCOPED_TRACE("strand " + std::to_string(s) + " vertex " + std::to_string(j));
        const size_t v = size_t(r.firstOf(s) + j);
        // The segments' starts, then the last segment's end.
        EXPECT_EQ(r.points[v], Vector(2 * float(10 + s) + 5, 2 * float(j), 0));
        EXPECT_FLOAT_EQ(r.widths[v], 0.1f * float(j + 1));
        for (int ch = 0; ch < 2; ch++) {
          // The strand's (u, v) at every vertex, Hair Farm's w along it.
          const Vector expected(float(s) + 0.25f * float(ch), 0.5f + float(ch), 0.1f * float(j) + float(ch));
          EXPECT_NEAR((r.uvwChannels[size_t(ch)][v] - expected).length(), 0, 1e-6) << "channel " << ch;
        }
        // The segment record's own bytes (NaN) are never taken.
        EXPECT_TRUE(std::isfinite(r.sideA[v].x) && std::isfinite(r.sideB[v].y));
      }
    }
    EXPECT_EQ(r.vertexTotal, total);
    EXPECT_EQ(int(r.points.size()), total);
    EXPECT_EQ(im.segmentReads, segments);  // each segment read once
  }
  // A hair object index Hair Farm does not hold: no strands.
  fakehf::Groom g;
  g.hairs = {hairObject(0, {3})};
  fakehf::HairFarmObject hf(g);
  EXPECT_EQ(import(hf, 5).record.strandCount, 0);
  EXPECT_EQ(import(hf, -1).record.strandCount, 0);
  // An object that offers no Hair Farm interface is refused, its record cleared.
  HairBridgeInstanceStatic instance;
  TeskHairFarmGeom geom;
  hf.answersNothing = true;
  HairStrandData r;
  EXPECT_EQ(importHairFarmObject(instance, &hf, &geom, r, 0), 0);
  EXPECT_EQ(r.strandCount, 0);
}

// A Hair Farm object that claims more than a record can hold.
class Claiming : public fakehf::HairFarmObject {
public:
  using HairFarmObject::HairFarmObject;
  int strandCount(int h) override { return strands >= 0 ? strands : HairFarmObject::strandCount(h); }
  int segmentCount(int h, int s) override {
    if (strands >= 0) return 0;  // one vertex each
    return s == longStrand ? INT_MAX : HairFarmObject::segmentCount(h, s);
  }
  int channelCount(int h) override { return channels >= 0 ? channels : HairFarmObject::channelCount(h); }
  int strands = -1, longStrand = -1, channels = -1;
};

TEST(HairFarmImport, CountsARecordCannotHoldAreBoundedWithAWarning) {
  struct Case {
    const char* label;
    int strands = -1, longStrand = -1, channels = -1;
    int strandCount, channelCount;
    std::vector<int> stored;  // the first three strands' stored counts
    const char* warning;
  };
  const std::vector<Case> cases = {
      {.label = "a strand of INT_MAX segments", .longStrand = 1, .strandCount = 3, .channelCount = 2,
       .stored = {3, 0, 3}, .warning = "more than 4194304 vertices"},
      {.label = "1000 channels", .channels = 1000, .strandCount = 3, .channelCount = 100, .stored = {3, 3, 3},
       .warning = "1000 texture channels; the first 100 are kept"},
      {.label = "five million strands", .strands = 5000000, .strandCount = maxHairFarmVertices, .channelCount = 2,
       .stored = {0, 0, 0}, .warning = "5000000 strands; the first 4194304 are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fakehf::Groom g;
    g.hairs = {hairObject(0, {3, 3, 3})};
    Claiming hf(g);
    hf.strands = c.strands, hf.longStrand = c.longStrand, hf.channels = c.channels;
    HostScene scene;
    HostSceneNode* node = scene.newNode("claimer");
    LogLines log;
    TeskCore core;
    core.getSequenceData().progress->progress = &log;
    HairBridgeInstanceStatic instance;
    TeskHairFarmGeom geom;
    geom.hairIndex = 0;
    geom.hairNode = node;
    instance.init(&geom, nullptr, &core, 0);
    HairStrandData r;
    ASSERT_EQ(importHairFarmHair(instance, hf, r, 0), 1);
    EXPECT_EQ(r.strandCount, c.strandCount);
    EXPECT_EQ(int(r.uvwChannels.size()), c.channelCount);
    for (int s = 0; s < 3; s++) EXPECT_EQ(r.countOf(s), c.stored[size_t(s)]) << "strand " << s;
    EXPECT_LE(r.vertexTotal, maxHairFarmVertices);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Hair Farm hair of node claimer, hair object 0: "), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(c.warning), std::string::npos) << log.lines[0];
  }
}

TEST(HairFarmImport, AHitAnswersTheChannelAskedForWithUAndVFixedAlongTheStrand) {
  for (int generateW : {0, 1}) {
    SCOPED_TRACE(generateW ? "generated w" : "Hair Farm's w");
    fakehf::Groom g;
    g.hairs = {hairObject(0, {4, 3})};
    fakehf::HairFarmObject hf(g);
    Imported im = import(hf, 0, Matrix3(), generateW);
    HairBridgeShadeData<StaticHairMotion> shadeData;
    shadeData.channelSelects = true;
    HairBridgeShadeInstance<StaticHairMotion> shadeInstance;
    HairBridgePrimitiveStatic primitive(&im.record, &shadeData, &shadeInstance, &shadeData);
    RecordingRaycaster collect;
    ASSERT_GT(primitive.expand(0, &collect), 0);
    const std::vector<GenericPrimitive*> strands = collect.inserted;
    for (GenericPrimitive* s : strands) static_cast<StaticHairStrand*>(s)->expand(0, &collect);
    auto segmentOf = [&](int s, int k) -> StaticHairSegmentLine* {
      for (GenericPrimitive* p : collect.inserted)
        if (auto* seg = dynamic_cast<StaticHairSegmentLine*>(p))
          if (seg->strand().strandId == primitive.firstId + s && seg->vertexIndex() == k) return seg;
      return nullptr;
    };
    // Strand 0 runs along y at x = 0: vertex j at (0, j, 0).
    for (int k = 0; k < 3; k++)
      for (float along : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE("segment " + std::to_string(k) + " at " + std::to_string(along));
        StaticHairSegmentLine* seg = segmentOf(0, k);
        ASSERT_TRUE(seg);
        const double origin[3] = {0, double(k) + along, 5};
        RayRecord ray;
        ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
        ray.hit.primitive = seg;
        ray.hit.surfaceTag = seg->strand().strandId;
        ray.hit.distance = 5;
        IntersectionData info;
        ASSERT_EQ(primitive.setupHit(ray, info), 1);
        TeskContext context;
        context.setRayResult(1, info, 0);
        const float at = (float(k) + along) / 3;  // 0 at the root, 1 at the tip
        for (int ch = 0; ch < 2; ch++) {
          const float w = generateW ? at : 0.1f * (float(k) + along) + float(ch);
          const Vector expected(0.25f * float(ch), 0.5f + float(ch), w);
          EXPECT_NEAR((shadeData.getUVWcoords(context, ch) - expected).length(), 0, 1e-5) << "channel " << ch;
        }
        EXPECT_EQ(shadeData.getUVWcoords(context, 2), Vector(0, 0, 0));
        EXPECT_EQ(shadeData.getUVWcoords(context, -1), Vector(0, 0, 0));
      }
    for (GenericPrimitive* s : strands) static_cast<StaticHairStrand*>(s)->collapse(0, &collect);
    primitive.collapse(0, &collect);
  }
}

// A scene with a Hair Farm hair node animated along x (16 units a frame)
// and the geometry objects of its first two hair objects.
struct InstanceScene {
  HostScene scene;
  HostSceneNode* node = scene.newNode("hair");
  fakehf::HairFarmObject* hf;
  TeskHairFarmGeom geom[2];
  LogLines log;
  TeskCore core;

  explicit InstanceScene(float width = 0.5f) {
    fakehf::Groom g;
    g.hairs = {hairObject(0, {3, 4}), hairObject(1, {2})};
    for (auto& w : g.hairs[0].widths) w.assign(w.size(), width);
    hf = new fakehf::HairFarmObject(g);
    node->setObject(hf);
    node->keys = {{0, TransMatrix(Point3(0, 0, 0))}, {160, TransMatrix(Point3(16, 0, 0))}};
    for (int i = 0; i < 2; i++) {
      geom[i].hairNode = node;
      geom[i].hairIndex = i;
    }
    core.getSequenceData().progress->progress = &log;
  }
  std::unique_ptr<TRenderInstance> instance(int i) {
    return std::unique_ptr<TRenderInstance>(geom[i].newRenderInstance(node, &core, i));
  }
};

TEST(HairFarmInstance, VelocityTransformWidthBoxAndAPrimitiveAFrame) {
  struct Case {
    const char* label;
    std::vector<int> channels;
    bool next;
  };
  for (const Case& c : std::vector<Case>{{"no velocity channel", {}, false},
                                         {"the host's velocity channel", {renderChannelHostVelocity}, true},
                                         {"the core's velocity channel", {131, renderChannelVelocity}, true}}) {
    SCOPED_TRACE(c.label);
    InstanceScene s;
    for (int kind : c.channels) s.core.getSequenceData().renderChannels.push_back({kind});
    std::unique_ptr<TRenderInstance> made = s.instance(0);
    auto* still = dynamic_cast<TeskHairFarmInstanceStatic*>(made.get());
    ASSERT_TRUE(still);
    for (TimeValue t : {TimeValue(0), TimeValue(80)}) {
      SCOPED_TRACE("frame at " + std::to_string(t));
      still->frameBegin(t, &s.core);
      EXPECT_EQ(still->hasNextTM, c.next ? 1 : 0);
      // The node 8 ticks later: 16 units a frame of 160 ticks.
      if (c.next) EXPECT_FLOAT_EQ(still->nextTM.GetTrans().x, float(t + 8) / 10);
      ASSERT_EQ(still->record.strandCount, 2);
      still->compileGeometry(&s.core);
      ASSERT_TRUE(still->primitive);
      // Widths 0.5: the box reaches 0.5 beyond the extreme points.
      StaticBox box;
      still->primitive->getBBox(box);
      const float x = float(t) / 10;
      EXPECT_NEAR(box.pmin.x, x - 0.5f, 1e-5);
      EXPECT_NEAR(box.pmax.x, x + 1.5f, 1e-5);
      EXPECT_NEAR(box.pmin.y, -0.5f, 1e-5);
      EXPECT_NEAR(box.pmax.y, 3.5f, 1e-5);
      EXPECT_NEAR(box.pmin.z, -0.5f, 1e-5);
      EXPECT_NEAR(box.pmax.z, 0.5f, 1e-5);
      still->frameEnd(&s.core);
      EXPECT_FALSE(still->primitive);
    }
    still->renderEnd(&s.core);
    EXPECT_EQ(still->record.strandCount, 0);
    EXPECT_TRUE(still->record.points.empty() && still->record.uvwChannels.empty());
    EXPECT_TRUE(s.log.lines.empty());
  }
}

TEST(HairFarmInstance, AFrameWithoutHairFarmHairRendersNoStrandsWithOneWarning) {
  struct Case {
    const char* label;
    std::function<void(InstanceScene&)> change;
  };
  const std::vector<Case> cases = {
      {"the object no longer answers", [](InstanceScene& s) { s.hf->answersNothing = true; }},
      {"the node holds no object",
       [](InstanceScene& s) {
         Object* old = s.node->GetObjectRef();
         s.node->setObject(nullptr);
         old->DeleteMe();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstanceScene s;
    std::unique_ptr<TRenderInstance> first = s.instance(0), second = s.instance(1);
    auto* a = static_cast<TeskHairFarmInstanceStatic*>(first.get());
    auto* b = static_cast<TeskHairFarmInstanceStatic*>(second.get());
    a->frameBegin(0, &s.core);
    b->frameBegin(0, &s.core);
    ASSERT_EQ(a->record.strandCount, 2);
    ASSERT_EQ(b->record.strandCount, 1);
    c.change(s);
    a->frameBegin(160, &s.core);
    b->frameBegin(160, &s.core);
    // Nothing of the last frame is kept.
    EXPECT_EQ(a->record.strandCount, 0);
    EXPECT_EQ(b->record.strandCount, 0);
    EXPECT_TRUE(a->record.points.empty() && b->record.points.empty());
    a->compileGeometry(&s.core);
    ASSERT_TRUE(a->primitive);
    RecordingRaycaster collect;
    EXPECT_EQ(a->primitive->expand(0, &collect), 0);
    // One warning for the node in the frame.
    ASSERT_EQ(s.log.lines.size(), 1u);
    EXPECT_NE(s.log.lines[0].find("Node hair holds no Hair Farm hair"), std::string::npos) << s.log.lines[0];
  }
}

TEST(HairFarmInstance, MovingIntervalsKeepTheFirstSamplesChannelsAndReportNothing) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "Hair Farm hair" : "an object that answers nothing");
    InstanceScene s;
    s.hf->answersNothing = !answers;
    s.core.getSequenceData().motionBlur = 1;
    s.core.getSequenceData().geomSamples = 3;
    s.core.getFrameData().start = 0;
    s.core.getFrameData().end = 160;
    std::unique_ptr<TRenderInstance> made = s.instance(0);
    auto* moving = dynamic_cast<TeskHairFarmInstanceMoving*>(made.get());
    ASSERT_TRUE(moving);
    moving->frameBegin(0, &s.core);
    ASSERT_EQ(moving->records.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
      SCOPED_TRACE("interval " + std::to_string(i));
      const MovingHairStrandData& m = moving->records[i];
      if (!answers) {
        EXPECT_EQ(m.strandCount, 0);
        continue;
      }
      ASSERT_EQ(m.strandCount, 2);
      ASSERT_EQ(m.uvwChannels.size(), 2u);
      // Channel 1, strand 1's root: (1.25, 1.5, 1), as the interval's first sample has it.
      EXPECT_NEAR((m.uvwChannels[1][size_t(m.firstOf(1))] - Vector(1.25f, 1.5f, 1)).length(), 0, 1e-6);
      // The node moves 16 units a frame.
      EXPECT_NEAR(m.velocities[0].x, 16, 1e-3);
      EXPECT_NEAR(hairUvwAt(m, {1, 0, 0.5f}, 1).z, 1.05f, 1e-6);
    }
    EXPECT_EQ(moving->compileGeometry(&s.core), 2);
    moving->renderEnd(&s.core);
    EXPECT_TRUE(s.log.lines.empty());
  }
}

}  // namespace
}  // namespace TUtils
