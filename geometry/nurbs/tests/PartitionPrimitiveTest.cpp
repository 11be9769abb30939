// The on-demand leaves of a NURBS keyframe in-process: together they give
// exactly the triangles of generateStatic (static, trimmed, moving), expand,
// collapse, expand gives the same ids and triangles with one id reservation,
// a leaf outside the trims registers nothing, boxes hold their triangles,
// hits answer the surface like the keyframe's, and an instance cleared while
// leaves are expanded leaves no child registered.
#include "geometry/nurbs/tests/PartitionPrimitiveKit.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskLights.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

class PartitionPrimitives : public ::testing::Test, public PartitionPrimitiveFixture {};

// The torus with the square [0.8, 3.2]^2 of its (u, v) domain [0, 4]^2 cut out.
void cutSquareHole(PartitionPrimitiveFixture& f) {
  auto square = [&](const char* name, float a, float b, bool boundary) {
    NURBSCurvePlugin* c = f.objects.curve(name, {{a, a, 1}, {b, a, 1}, {b, b, 1}, {a, b, 1}, {a, a, 1}}, boundary);
    NurbsObjects::set(c, "degree", TeskParamValue::ofInt(1));
    NurbsObjects::set(c, "knotVector", floats({0, 0, 1, 2, 3, 4, 4}));
    return c;
  };
  NurbsObjects::set(f.surface, "listTrimCurves", plugins({square("outer", 0, 4, true), square("hole", 0.8f, 3.2f, false)}));
}

TEST_F(PartitionPrimitives, TheLeavesTogetherGiveTheTrianglesOfGenerateStatic) {
  struct Case {
    const char* label;
    void (*shape)(PartitionPrimitiveFixture&);
  } cases[] = {
      {"torus", [](PartitionPrimitiveFixture&) {}},
      {"torus with a square hole", cutSquareHole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.shape(*this);
    compile(true);
    const std::vector<Corners> reference = recorded();
    ASSERT_GT(reference.size(), 20u);
    compile(false);
    StaticNurbsInstanceKeyframe& k = keyframe();
    EXPECT_TRUE(server.triangles.empty());
    ASSERT_GT(k.primitives.size(), 4u);
    ASSERT_EQ(server.dynamicPrimitives.size(), k.primitives.size());
    for (size_t i = 0; i < k.primitives.size(); i++) {
      EXPECT_EQ(server.dynamicPrimitives[i], &k.primitives[i]->part());
      EXPECT_FALSE(server.dynamicMoving[i]);
      EXPECT_NE(server.dynamicPrimitives[i]->expansionLink, nullptr);
      EXPECT_FALSE(k.primitives[i]->isExpanded());
    }
    ChildRecorder raycaster;
    EXPECT_EQ(expandAll(raycaster), reference);
    EXPECT_EQ(k.triangleCount, int(reference.size()));
    EXPECT_EQ(raycaster.childCount(), reference.size());
    // Each leaf's triangles: ids from its base, itself as owner, inside its box.
    std::set<int> ids;
    int emptyLeaves = 0;
    for (auto& p : k.primitives) {
      StaticBox box;
      p->part().getBBox(box);
      const std::vector<GenericPrimitive*> triangles = p->triangles();
      emptyLeaves += triangles.empty();
      for (size_t f = 0; f < triangles.size(); f++) {
        EXPECT_EQ(triangles[f]->id, p->baseId + int(f));
        EXPECT_EQ(triangles[f]->owner, &p->part());
        ids.insert(triangles[f]->id);
        const Corners corners = cornersOf(triangles[f]);
        for (int v = 0; v < 3; v++)
          EXPECT_TRUE(box.contains(Vector(corners[size_t(3 * v)], corners[size_t(3 * v + 1)], corners[size_t(3 * v + 2)])));
      }
    }
    EXPECT_EQ(ids.size(), reference.size());
    // An empty leaf reserved nothing: one reservation per leaf with triangles.
    EXPECT_EQ(raycaster.reservations.load(), int(k.primitives.size()) - emptyLeaves);
    clear();  // collapses the leaves while their raycaster stands
  }
}

TEST_F(PartitionPrimitives, ALeafOutsideTheTrimsExpandsToNothing) {
  cutSquareHole(*this);
  compile(false);
  StaticNurbsInstanceKeyframe& k = keyframe();
  ASSERT_GT(k.primitives.size(), 1u);
  // The partition keeps no leaf wholly in the hole: mark one so.
  StaticNurbsPartitionPrimitive& p = *k.primitives.front();
  p.leaf->trimClass = TRIMS_OUTSIDE_ALL;
  ChildRecorder raycaster;
  EXPECT_EQ(p.part().expand(nullptr, 0, &raycaster), 0);
  EXPECT_FALSE(p.isExpanded());
  EXPECT_EQ(p.baseId, -1);
  EXPECT_EQ(raycaster.reservations.load(), 0);
  EXPECT_EQ(raycaster.inserted, 0);
  EXPECT_EQ(k.triangleCount, 0);
  EXPECT_EQ(p.part().collapse(nullptr, 0, &raycaster), 0);
}

TEST_F(PartitionPrimitives, ExpandCollapseExpandGivesTheSameIdsAndTriangles) {
  compile(false);
  StaticNurbsInstanceKeyframe& k = keyframe();
  ChildRecorder raycaster;
  for (auto& p : k.primitives) {
    GenericPrimitive& part = p->part();
    const int bytes = part.expand(nullptr, 0, &raycaster);
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(part.expand(nullptr, 0, &raycaster), 0);  // already expanded
    std::vector<int> ids;
    std::vector<Corners> corners;
    for (GenericPrimitive* t : p->triangles()) ids.push_back(t->id), corners.push_back(cornersOf(t));
    const std::vector<NurbsTriangleParams> params = p->params;
    const int counted = k.triangleCount;
    EXPECT_EQ(part.collapse(nullptr, 0, &raycaster), bytes);
    EXPECT_FALSE(p->isExpanded());
    EXPECT_EQ(raycaster.childCount(), 0u);
    EXPECT_EQ(k.triangleCount, counted - int(ids.size()));
    EXPECT_EQ(part.collapse(nullptr, 0, &raycaster), 0);
    const int reservations = raycaster.reservations.load();
    EXPECT_EQ(part.expand(nullptr, 0, &raycaster), bytes);
    EXPECT_EQ(raycaster.reservations.load(), reservations);
    std::vector<int> again;
    std::vector<Corners> cornersAgain;
    for (GenericPrimitive* t : p->triangles()) again.push_back(t->id), cornersAgain.push_back(cornersOf(t));
    EXPECT_EQ(again, ids);
    EXPECT_EQ(cornersAgain, corners);
    ASSERT_EQ(p->params.size(), params.size());
    for (size_t f = 0; f < params.size(); f++)
      for (int c = 0; c < 3; c++) {
        EXPECT_EQ(p->params[f].u[c], params[f].u[c]);
        EXPECT_EQ(p->params[f].v[c], params[f].v[c]);
      }
    EXPECT_EQ(k.triangleCount, counted);
    part.collapse(nullptr, 0, &raycaster);
  }
  EXPECT_EQ(k.triangleCount, 0);
}

TEST_F(PartitionPrimitives, MovingLeavesGiveTheMovingTrianglesOfGenerateStatic) {
  renderer.getSequenceData().motionBlur.on = 1;
  const std::vector<TraceTransform> moves = {TraceTransform(Transform(Matrix(1.0f), Vector(0, 0, 0))),
                                             TraceTransform(Transform(Matrix(1.0f), Vector(0.5f, 0, 0.2f)))};
  compile(true, moves, {0, 1});
  ASSERT_EQ(instance->keyframes.size(), 1u);
  const std::vector<Corners> start = recorded(false), end = recorded(true);
  ASSERT_FALSE(start.empty());
  compile(false, moves, {0, 1});
  StaticNurbsInstanceKeyframe& k = keyframe();
  ASSERT_EQ(server.dynamicPrimitives.size(), k.primitives.size());
  for (size_t i = 0; i < k.primitives.size(); i++) {
    EXPECT_TRUE(server.dynamicMoving[i]);
    EXPECT_FALSE(k.primitives[i]->isExpanded());  // the box's tessellation went again
  }
  ChildRecorder raycaster;
  for (auto [time, reference] : {std::pair{0.0f, start}, std::pair{1.0f, end}}) {
    SCOPED_TRACE(time);
    std::vector<Corners> got;
    for (auto& p : k.primitives) {
      p->part().expand(nullptr, 0, &raycaster);
      MovingBox box;
      p->part().getBBox(box);
      EXPECT_EQ(box.t0, k.t0);
      EXPECT_EQ(box.t1, k.t1);
      for (GenericPrimitive* t : p->triangles()) {
        got.push_back(cornersOf(t, time));
        const auto* m = static_cast<const MovingTriangle*>(t);
        for (int v = 0; v < 3; v++) {
          EXPECT_TRUE(box.pbox.contains(m->position(v)));
          EXPECT_TRUE(box.vbox.contains(m->motion(v)));
        }
      }
    }
    // The corners are sorted in both lists alike: the positions are the same
    // up to the rounding of the linear motion.
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), reference.size());
    double worst = 0;
    for (size_t i = 0; i < got.size(); i++)
      for (size_t j = 0; j < 9; j++) worst = std::max(worst, double(std::abs(got[i][j] - reference[i][j])));
    EXPECT_LT(worst, 1e-5);
  }
  clear();
}

TEST_F(PartitionPrimitives, AHitOnALeafAnswersTheSurface) {
  compile(false);
  StaticNurbsInstanceKeyframe& k = keyframe();
  ChildRecorder raycaster;
  StaticNurbsPartitionPrimitive& p = *k.primitives[k.primitives.size() / 2];
  p.part().expand(nullptr, 0, &raycaster);
  const std::vector<GenericPrimitive*> triangles = p.triangles();
  ASSERT_FALSE(triangles.empty());
  GenericPrimitive* t = triangles.back();
  const Corners c = cornersOf(t);
  const Vector w(0.2f, 0.3f, 0.5f);
  const Vector at = Vector(c[0], c[1], c[2]) * w.x + Vector(c[3], c[4], c[5]) * w.y + Vector(c[6], c[7], c[8]) * w.z;
  RayRecord ray;
  const double origin[3] = {at.x, at.y, at.z + 5.0};
  ray.setRay(origin, Vector(0, 0, -1), 0, 1e18);
  ray.hit.primitive = t;
  ray.hit.distance = 5;
  ray.hit.coords[0] = w.x, ray.hit.coords[1] = w.y, ray.hit.coords[2] = w.z;
  IntersectionData info;
  ASSERT_EQ(t->owner->setupHit(ray, info), 1);
  EXPECT_EQ(info.faceIndex, int(triangles.size()) - 1);
  EXPECT_EQ(info.shadeData, static_cast<TeskShadeData*>(&p));
  EXPECT_EQ(info.p0, Vector(c[0], c[1], c[2]));
  // The smooth normal of the torus at the hit: along the line from the
  // tube's centre line (its parameters turn it inwards).
  const Vector centre = Vector(at.x, at.y, 0) * float(2 / std::hypot(at.x, at.y));
  const Vector out = normalize(at - centre);
  EXPECT_GT(std::abs(dotd(info.normal, out)), 0.999);
  // The uvw is the blend of the corner parameters, normalised.
  TeskContext context;
  context.rayresult.faceIndex = info.faceIndex;
  context.rayresult.bary = w;
  const NurbsTriangleParams& q = p.params.back();
  const Vector uvw = p.getUVWcoords(context, 0);
  EXPECT_NEAR(uvw.x, (w.x * q.u[0] + w.y * q.u[1] + w.z * q.u[2]) / 4, 1e-6);
  EXPECT_NEAR(uvw.y, (w.x * q.v[0] + w.y * q.v[1] + w.z * q.v[2]) / 4, 1e-6);
  EXPECT_NE(p.getInterface(EXT_MAPPED_SURFACE), nullptr);
  EXPECT_EQ(p.getInterface(EXT_LIGHT_LIST), nullptr);
  // A face the leaf does not hold answers nothing.
  context.rayresult.faceIndex = int(triangles.size());
  EXPECT_EQ(p.getUVWcoords(context, 0), Vector(0, 0, 0));
  clear();
}

TEST_F(PartitionPrimitives, ClearingWhileLeavesAreExpandedLeavesNoChildRegistered) {
  compile(false);
  ChildRecorder raycaster;
  std::vector<Corners> all = expandAll(raycaster);
  ASSERT_FALSE(all.empty());
  ASSERT_GT(raycaster.childCount(), 0u);
  // One primitive deleted on its own, then the rest with the instance.
  keyframe().primitives.erase(keyframe().primitives.begin());
  EXPECT_LT(raycaster.childCount(), all.size());
  instance->clearGeometry();
  EXPECT_EQ(raycaster.childCount(), 0u);
}

}  // namespace
