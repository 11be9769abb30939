// The three trims sources of GeomStaticNURBS through its first compilation
// of a frame: NURBSCurve and TrimmingRegion objects (their frameBegin reads
// their parameters), loose curves nested by containment, the source
// priority, and the warnings for references that are skipped.
#include "geometry/nurbs/TrimRegionNode.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"

#include <gtest/gtest.h>

#include <map>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// The closed control polygon of an axis-aligned square (as (u, v, w) vectors).
std::vector<Vector> square(float x0, float y0, float x1, float y1) {
  return {{x0, y0, 1}, {x1, y0, 1}, {x1, y1, 1}, {x0, y1, 1}, {x0, y0, 1}};
}

// The name of the first control vertex of each curve of a loop, to tell curves apart.
std::vector<float> firsts(const TrimLoop& loop) {
  std::vector<float> out;
  for (const TrimCurve& c : loop) out.push_back(c.cvs.empty() ? -1.0f : c.cvs[0].y);
  return out;
}

TEST(TrimSources, CurvesReadTheirParametersAtFrameBegin) {
  NurbsObjects objects;
  auto* c = objects.make<NURBSCurvePlugin>("NURBSCurve", "c");
  NurbsObjects::set(c, "cvs", vectors({{1, 2, 3}}));
  NurbsObjects::set(c, "knotVector", floats({0, 0.5, 1}));
  NurbsObjects::set(c, "boundary", list({TeskParamValue::ofBool(false)}));
  objects.frameBegin();
  ASSERT_EQ(c->curve.cvs.size(), 1u);
  EXPECT_EQ(c->curve.cvs[0].x, 2);  // (u, v, w) stored with x along v
  EXPECT_EQ(c->curve.cvs[0].y, 1);
  EXPECT_EQ(c->curve.cvs[0].w, 3);
  EXPECT_EQ(c->curve.knots, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(c->curve.degree, 3);  // the default
  EXPECT_FALSE(c->curve.boundary);

  // The curve part and the plug-in part are one, reporting the curve identifier.
  PluginInterface* part = c->getInterface(NURBS_CURVE_INTERFACE);
  EXPECT_EQ(part, c->getInterface(EXT_TESK_PLUGIN));
  EXPECT_EQ(part->getId(), NURBS_CURVE_INTERFACE);
  EXPECT_STREQ(part->getName(), "EXT_TESK_PLUGIN");
  EXPECT_EQ(c->getInterface(EXT_STATIC_GEOM_SOURCE), nullptr);
}

TEST(TrimSources, RegionsCopyTheirCurvesInOrder) {
  NurbsObjects objects;
  auto* a = objects.curve("a", square(0, 0, 10, 10), true);
  auto* b = objects.curve("b", square(1, 1, 2, 2), false);
  auto* c = objects.curve("c", square(3, 3, 4, 4), false);
  auto* d = objects.curve("d", square(5, 5, 6, 6), false);
  auto* r = objects.region("r");
  NurbsObjects::set(r, "outerCurve", plugins({a}));
  NurbsObjects::set(r, "innerCurves", list({plugins({b}), plugins({c, d, b})}));
  GeomStaticNURBS* s = objects.surface();
  NurbsObjects::set(s, "trims", plugins({r}));
  NurbsObjects::set(s, "listTrimCurves", plugins({a}));  // not read: trims is given
  objects.frameBegin();
  EXPECT_EQ(r->getInterface(NURBS_TRIMMING_REGION_INTERFACE), r->getInterface(EXT_TESK_PLUGIN));
  EXPECT_EQ(r->getInterface(NURBS_TRIMMING_REGION_INTERFACE)->getId(), NURBS_TRIMMING_REGION_INTERFACE);
  EXPECT_EQ(r->getInterface(EXT_STATIC_GEOM_SOURCE), nullptr);  // although its descriptor says so
  s->compile(0);
  ASSERT_EQ(s->regions.size(), 1u);
  EXPECT_EQ(firsts(s->regions[0].outer), (std::vector<float>{0}));
  ASSERT_EQ(s->regions[0].holes.size(), 2u);
  EXPECT_EQ(firsts(s->regions[0].holes[0]), (std::vector<float>{1}));
  EXPECT_EQ(firsts(s->regions[0].holes[1]), (std::vector<float>{3, 5, 1}));
  EXPECT_TRUE(objects.warnings().empty());

  // Copies: a curve changed later does not reach the region read before.
  NurbsObjects::set(a, "cvs", vectors({{9, 9, 1}}));
  objects.frameBegin();
  EXPECT_EQ(s->regions[0].outer[0].cvs.size(), 5u);
}

TEST(TrimSources, SkippedReferencesWarnOncePerFrameAndLeaveTheirRegionEmpty) {
  NurbsObjects objects;
  auto* a = objects.curve("a", square(0, 0, 1, 1), true);
  auto* notCurve = objects.make<TrimsComplexPlugin>("TrimmingRegionsComplex", "packed");
  auto* r = objects.region("r");
  NurbsObjects::set(r, "outerCurve", plugins({a, notCurve, nullptr}));
  NurbsObjects::set(r, "innerCurves", list({plugins({notCurve, a})}));
  GeomStaticNURBS* s = objects.surface("s");
  NurbsObjects::set(s, "trims", plugins({a, r}));
  objects.frameBegin();
  s->compile(0);
  s->compile(1);
  ASSERT_EQ(s->regions.size(), 2u);
  EXPECT_TRUE(s->regions[0].outer.empty());  // a curve is no region
  EXPECT_TRUE(s->regions[0].holes.empty());
  EXPECT_EQ(s->regions[1].outer.size(), 1u);
  ASSERT_EQ(s->regions[1].holes.size(), 1u);
  EXPECT_EQ(s->regions[1].holes[0].size(), 1u);
  const std::vector<std::string> expected{
      "TrimmingRegion \"r\": parameter \"innerCurves\": 1 element is not a NURBSCurve object and is skipped\n",
      "TrimmingRegion \"r\": parameter \"outerCurve\": 2 elements are not NURBSCurve objects and are skipped\n",
      "GeomStaticNURBS \"s\": parameter \"trims\": 1 element is not a TrimmingRegion object and is skipped\n"};
  EXPECT_EQ(objects.warnings(), expected);
  objects.frameEnd();
  objects.frameBegin();
  s->compile(0);
  EXPECT_EQ(objects.warnings().size(), 2 * expected.size());  // once per frame
}

// Part of the nesting cases: the curves in list order and the regions
// expected, each as its outer curve and its holes (by the curves' names).
struct NestingCase {
  const char* label;
  std::vector<const char*> order;
  std::vector<std::vector<const char*>> regions;  // outer first, then the holes
};

TEST(TrimSources, LooseCurvesNestByContainment) {
  const NestingCase cases[] = {
      {"one island", {"A"}, {{"A"}}},
      {"island with holes and an island in a hole", {"A", "B", "C", "D"}, {{"A", "B", "C"}, {"D"}}},
      {"a container after its content stays beside it", {"B", "A"}, {{"A"}}},
      {"holes only", {"B", "C"}, {}},
      {"two islands side by side", {"A", "E"}, {{"A"}, {"E"}}},
      {"a vertex on the container's edge is inside", {"A", "F"}, {{"A", "F"}}},
      {"an island inside an island is a hole and a region", {"A", "G"}, {{"A", "G"}, {"G"}}},
  };
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.label);
    NurbsObjects objects;
    std::map<std::string, NURBSCurvePlugin*> curves;
    curves["A"] = objects.curve("A", square(0, 0, 10, 10), true);
    curves["B"] = objects.curve("B", square(1, 1, 4, 4), false);
    curves["C"] = objects.curve("C", square(6, 6, 8, 8), false);
    curves["D"] = objects.curve("D", square(2, 2, 3, 3), true);
    curves["E"] = objects.curve("E", square(20, 0, 30, 10), true);
    curves["F"] = objects.curve("F", square(0, 2, 5, 5), false);  // two vertices on A's edge u = 0
    curves["G"] = objects.curve("G", square(5, 5, 9, 9), true);
    std::vector<PluginBase*> list;
    for (const char* name : c.order) list.push_back(curves[name]);
    GeomStaticNURBS* s = objects.surface();
    NurbsObjects::set(s, "listTrimCurves", plugins(list));
    objects.frameBegin();
    s->regions.resize(5);  // an earlier frame's: dropped
    s->compile(0);
    ASSERT_EQ(s->regions.size(), c.regions.size());
    for (size_t r = 0; r < c.regions.size(); r++) {
      SCOPED_TRACE(r);
      const TrimRegion& region = s->regions[r];
      ASSERT_EQ(region.outer.size(), 1u);
      EXPECT_EQ(region.outer[0].cvs[0].y, curves[c.regions[r][0]]->curve.cvs[0].y);
      EXPECT_EQ(region.outer[0].cvs[2].x, curves[c.regions[r][0]]->curve.cvs[2].x);
      ASSERT_EQ(region.holes.size(), c.regions[r].size() - 1);
      for (size_t h = 0; h + 1 < c.regions[r].size(); h++) {
        ASSERT_EQ(region.holes[h].size(), 1u);
        EXPECT_EQ(region.holes[h][0].cvs[2].x, curves[c.regions[r][h + 1]]->curve.cvs[2].x);
      }
    }
  }
}

TEST(TrimSources, ContainmentComparesProjectedControlPolygons) {
  TrimCurve container, candidate, empty;
  for (const Vector& v : square(0, 0, 2, 2)) container.cvs.push_back({v.y * 2, v.x * 2, 2});  // w = 2
  candidate.cvs = {{1, 1, 1}, {2, 0.5f, 1}};
  EXPECT_TRUE(TrimRegionNode::contains(container, candidate));
  candidate.cvs.push_back({4.2f, 2, 2});  // (2.1, 1): outside
  EXPECT_FALSE(TrimRegionNode::contains(container, candidate));
  EXPECT_TRUE(TrimRegionNode::contains(container, empty));
  EXPECT_FALSE(TrimRegionNode::contains(empty, candidate));
}

}  // namespace
