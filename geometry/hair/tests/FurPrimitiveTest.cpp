// The fur primitives of the built library in-process: the frame set-up's
// primitives per motion segment, and the fur mesh primitive's faces and
// strands against the generator (same hairs, same identifiers after a
// collapse, every hair inside its face's box however thick), the knot pool
// emptied by a collapse, and an instance cleared with its fur expanded.
#include "geometry/hair/GeomHairInstance.h"
#include "geometry/hair/tests/FurTestKit.h"
#include "platform/testing/RecordingRaycaster.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace TUtils;
using namespace FurTest;

// The default ray server keeping the on-demand primitives it is given.
struct KeepingServer : TeskRaycast::DefaultRayServer {
  std::vector<GenericPrimitive*> statics, movings;
  std::set<int> ids;
  int addStaticDynamicPrimitive(GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    statics.push_back(p);
    ids.insert(id);
    return DefaultRayServer::addStaticDynamicPrimitive(p, owner, id);
  }
  int addMovingDynamicPrimitive(GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    movings.push_back(p);
    ids.insert(id);
    return DefaultRayServer::addMovingDynamicPrimitive(p, owner, id);
  }
};

// A GeomHair instance of the fixture's fur over `samples` samples at rest.
struct FurInstance {
  FurFixture& fx;
  KeepingServer server;
  BaseInstance* instance = nullptr;

  FurInstance(FurFixture& fx, int samples, bool blur) : fx(fx) {
    fx.renderer.getSequenceData().rayServer = &server;
    fx.renderer.getSequenceData().motionBlur.on = blur;
    fx.frame();
    instance = fx.hair->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform::identity(), 1, nullptr, 1);
    const TraceTransform rest{Transform::identity()};
    std::vector<TraceTransform> tms(size_t(samples), rest);
    std::vector<double> times;
    for (int s = 0; s < samples; s++) times.push_back(samples > 1 ? double(s) / (samples - 1) : 0.0);
    if (instance) instance->compileGeometry(&fx.renderer, tms.data(), times.data(), samples);
  }
  ~FurInstance() {
    server.clear();
    if (instance) {
      instance->clearGeometry();
      fx.hair->deleteInstance(instance);
    }
    fx.renderer.getSequenceData().rayServer = nullptr;
  }
  GeomHairInstance* fur() const { return static_cast<GeomHairInstance*>(instance); }
};

TEST(FurPrimitive, FrameSetUpGivesOnePrimitivePerMotionSegment) {
  const struct {
    const char* name;
    int samples;
    bool blur;
    size_t statics, movings;
  } cases[] = {
      {"one sample", 1, true, 1, 0},
      {"three samples, blur off", 3, false, 1, 0},
      {"three samples, blur on", 3, true, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FurFixture fx;
    ASSERT_TRUE(fx.ok());
    FurInstance fi(fx, c.samples, c.blur);
    ASSERT_NE(fi.instance, nullptr);
    EXPECT_EQ(fi.server.statics.size(), c.statics);
    EXPECT_EQ(fi.server.movings.size(), c.movings);
    EXPECT_EQ(fi.server.ids.size(), c.statics + c.movings);
    EXPECT_EQ(fi.fur()->staticPrimitive != nullptr, c.statics == 1);
    EXPECT_EQ(fi.fur()->movingPrimitives.size(), c.movings);
    if (c.movings == 2) {
      EXPECT_EQ(fi.fur()->movingPrimitives[0]->tstart, 0.0f);
      EXPECT_EQ(fi.fur()->movingPrimitives[0]->tend, 0.5f);
      EXPECT_EQ(fi.fur()->movingPrimitives[1]->tend, 1.0f);
    }
  }
}

bool inside(const StaticBox& box, const Vector& p) {
  return p.x >= box.pmin.x && p.y >= box.pmin.y && p.z >= box.pmin.z && p.x <= box.pmax.x && p.y <= box.pmax.y &&
         p.z <= box.pmax.z;
}

// What one expansion of the whole fur made: per face its id and its strands'
// ids and points.
struct Expansion {
  std::vector<int> faceIds;
  std::vector<std::vector<int>> strandIds;
  std::vector<std::vector<Vector>> points;
};

Expansion expandAll(StaticHairyMeshPrimitive& prim, RecordingRaycaster& rc) {
  Expansion e;
  rc.clear();
  prim.expand(nullptr, 0, &rc);
  const std::vector<GenericPrimitive*> faces = rc.inserted;
  for (GenericPrimitive* g : faces) {
    auto* face = static_cast<StaticFurFace*>(g);
    e.faceIds.push_back(face->id);
    rc.clear();
    face->expand(nullptr, 0, &rc);
    std::vector<int> ids;
    std::vector<Vector> pts;
    for (GenericPrimitive* s : rc.inserted) {
      auto* strand = static_cast<StaticHairStrand*>(s);
      ids.push_back(strand->strandId);
      for (int k = 0; k < strand->vertexCount(); k++) pts.push_back(strand->arrays.points[k]);
    }
    e.strandIds.push_back(ids);
    e.points.push_back(pts);
  }
  return e;
}

TEST(FurPrimitive, FacesGrowTheGeneratorsHairsInsideTheirBoxes) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  // Distance detail culls some hairs and makes the rest up to about 3 times
  // thicker than thickness_base; taper and variation vary them more.
  fx.set("perFace", 40);
  fx.set("length_base", 0.3f);
  fx.set("thickness_base", 0.02f);
  fx.set("thickness_var", 0.5f);
  fx.set("taper", 0.5f);
  fx.set("bend", 0.4f);
  fx.set("lod_enabled", 1);
  fx.set("lod_startDistance", 0.0f);
  fx.set("lod_rate", 0.5f);
  FurInstance fi(fx, 1, false);
  ASSERT_NE(fi.instance, nullptr);
  StaticHairyMeshPrimitive& prim = *fi.fur()->staticPrimitive;
  StaticBox all;
  prim.getBBox(all);
  MeshHairMapper mapper = fx.mapper();

  RecordingRaycaster rc;
  prim.expand(nullptr, 0, &rc);
  ASSERT_EQ(rc.inserted.size(), 2u);
  const std::vector<GenericPrimitive*> faces = rc.inserted;
  int kept = 0, culled = 0;
  for (size_t f = 0; f < faces.size(); f++) {
    SCOPED_TRACE(f);
    auto* face = static_cast<StaticFurFace*>(faces[f]);
    EXPECT_EQ(face->id, prim.firstFaceId + int(f));
    EXPECT_EQ(face->hairCount, 40);
    rc.clear();
    face->expand(nullptr, 0, &rc);
    // The strands by hair index.
    std::vector<StaticHairStrand*> byHair(size_t(face->hairCount), nullptr);
    for (GenericPrimitive* s : rc.inserted) {
      auto* strand = static_cast<StaticHairStrand*>(s);
      const int h = strand->strandId - face->firstStrandId;
      ASSERT_TRUE(h >= 0 && h < face->hairCount) << h;
      EXPECT_EQ(byHair[size_t(h)], nullptr) << h;
      byHair[size_t(h)] = strand;
    }
    for (int h = 0; h < face->hairCount; h++) {
      const Hair want = generate(fx, mapper, int(f), h);
      EXPECT_EQ(byHair[size_t(h)] != nullptr, want.kept != 0) << h;
      if (!want.kept) {
        culled++;
        continue;
      }
      kept++;
      StaticHairStrand* strand = byHair[size_t(h)];
      if (!strand) continue;
      for (int k = 0; k < fx.hair->getKnotCount(); k++) {
        expectNear(strand->arrays.points[k], want.knots[size_t(k)], 1e-6f);
        expectNear(strand->arrays.side1[k], want.side1[size_t(k)], 1e-6f);
        // Every corner of the ribbon in the face's box, and so in the fur's.
        for (float a : {-1.0f, 1.0f})
          for (float b : {-1.0f, 1.0f}) {
            const Vector p = want.knots[size_t(k)] + want.side1[size_t(k)] * a + want.side2[size_t(k)] * b;
            EXPECT_TRUE(inside(face->box, p)) << h << " " << k;
            EXPECT_TRUE(inside(all, p)) << h << " " << k;
          }
      }
    }
  }
  EXPECT_GT(kept, 10);
  EXPECT_GT(culled, 10);
  EXPECT_GT(prim.knotPool().getChunkCount(), 0);
  rc.clear();
  prim.collapse(nullptr, 0, &rc);
  EXPECT_EQ(prim.knotPool().getChunkCount(), 0);
  EXPECT_EQ(rc.forgotten.size(), size_t(kept) + 2);
}

TEST(FurPrimitive, ExpandCollapseExpandGivesTheSameIdsAndStrands) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  fx.set("perFace", 7);
  fx.set("dir_var", 0.5f);
  FurInstance fi(fx, 1, false);
  ASSERT_NE(fi.instance, nullptr);
  StaticHairyMeshPrimitive& prim = *fi.fur()->staticPrimitive;
  RecordingRaycaster rc;
  const Expansion first = expandAll(prim, rc);
  const int idsAfterFirst = rc.nextId;
  prim.collapse(nullptr, 0, &rc);
  EXPECT_FALSE(prim.expanded());
  const Expansion second = expandAll(prim, rc);
  EXPECT_EQ(rc.nextId, idsAfterFirst);  // nothing reserved again
  EXPECT_EQ(first.faceIds, second.faceIds);
  EXPECT_EQ(first.strandIds, second.strandIds);
  EXPECT_EQ(first.points, second.points);
  EXPECT_EQ(first.strandIds[0].size(), 7u);
  // Cleared with the fur and its faces expanded: collapsed first (ASan
  // sees the buffers and strands go).
}

}  // namespace
