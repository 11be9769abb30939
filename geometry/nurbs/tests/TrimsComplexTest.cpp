// The trims complex decoder through a TrimmingRegionsComplex object: the
// packed example, its edge cases and hostile lists (negative counts, lists
// cut short, a huge region count) as one table. A hostile list stops the
// decoding with the regions complete before it and one warning naming the
// plug-in; under the sanitizers no read passes a list's end.
#include "geometry/nurbs/tests/NurbsTestKit.h"

#include <gtest/gtest.h>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// A region's shape: per loop, the curves' (control vertex count, knot count, degree).
struct CurveShape {
  int cvs, knots, degree;
};
using LoopShape = std::vector<CurveShape>;
struct RegionShape {
  LoopShape outer;
  std::vector<LoopShape> holes;
};

LoopShape shapeOf(const TrimLoop& loop) {
  LoopShape s;
  for (const TrimCurve& c : loop) s.push_back({int(c.cvs.size()), int(c.knots.size()), c.degree});
  return s;
}

bool operator==(const CurveShape& a, const CurveShape& b) {
  return a.cvs == b.cvs && a.knots == b.knots && a.degree == b.degree;
}

std::vector<double> ramp(int n) {
  std::vector<double> v;
  for (int i = 0; i < n; i++) v.push_back(i);
  return v;
}

// The example: one region, outer degree 3 with 4 CVs and 6 given knots,
// one hole of degree 1 with 2 CVs and 2 knots.
const std::vector<int> example{1, 1, 1, 4, 6, 3, -1, 0, 1, 2, 2, 1, -1, -1};

TEST(TrimsComplex, DecodesTheExampleExactly) {
  NurbsObjects objects;
  TrimsComplexPlugin* t = objects.complex("tc", example, ramp(12), ramp(8));
  TrimRegionList regions;
  t->getTrims(regions, 0, &objects.log);
  ASSERT_EQ(regions.size(), 1u);
  ASSERT_EQ(regions[0].outer.size(), 1u);
  const TrimCurve& outer = regions[0].outer[0];
  EXPECT_EQ(outer.degree, 3);
  EXPECT_FALSE(outer.boundary);
  ASSERT_EQ(outer.cvs.size(), 4u);
  EXPECT_EQ(outer.cvs[1].x, 2);  // pairs in list order, not exchanged
  EXPECT_EQ(outer.cvs[1].y, 3);
  EXPECT_EQ(outer.cvs[1].w, 1);
  EXPECT_EQ(outer.knots, (std::vector<double>{0, 0, 1, 2, 3, 4, 5, 5}));
  ASSERT_EQ(regions[0].holes.size(), 1u);
  ASSERT_EQ(regions[0].holes[0].size(), 1u);
  const TrimCurve& hole = regions[0].holes[0][0];
  EXPECT_EQ(hole.degree, 1);
  ASSERT_EQ(hole.cvs.size(), 2u);
  EXPECT_EQ(hole.cvs[0].x, 8);
  EXPECT_EQ(hole.cvs[1].y, 11);
  EXPECT_EQ(hole.knots, (std::vector<double>{6, 6, 7, 7}));
  EXPECT_TRUE(objects.warnings().empty());
}

TEST(TrimsComplex, EdgeCasesAndHostileLists) {
  struct Case {
    const char* label;
    std::vector<int> count;
    int cvs, knots;  // list lengths
    std::vector<RegionShape> regions;
    bool warns;
  } cases[] = {
      {"no regions", {0}, 0, 0, {}, false},
      {"two empty regions", {2, -1, -1}, 0, 0, {{}, {}}, false},
      {"a second outer boundary replaces the first", {1, 1, 1, 2, 2, 1, -1, 1, 1, 3, 2, 2, -1, -1}, 10, 4,
       {{{{3, 4, 2}}, {}}}, false},
      {"kind 5 is skipped", {1, 5, 0, 1, 2, 0, 1, -1, -1}, 4, 0, {{{}, {{{2, 2, 1}}}}}, false},
      {"k = 0 gives (0, 0)", {1, 1, 1, 1, 0, 0, -1, -1}, 2, 0, {{{{1, 2, 0}}, {}}}, false},
      {"two groups form one loop", {1, 1, 2, 1, 1, 1, -1, 1, 1, 1, -1, -1}, 4, 2, {{{{1, 3, 1}, {1, 3, 1}}, {}}},
       false},
      {"values left over are ignored", {1, -1, 7, 7}, 3, 3, {{}}, false},
      {"empty count", {}, 0, 0, {}, true},
      {"negative R", {-1}, 0, 0, {}, true},
      {"R of 10^9, count cut short", {1000000000, -1, -1}, 0, 0, {{}, {}}, true},
      {"count ends inside a region", {2, -1, 1}, 0, 0, {{}}, true},
      {"negative G", {1, 1, -3, -1}, 0, 0, {}, true},
      {"negative c", {2, -1, 1, 1, -2, 2, 1, -1, -1}, 0, 4, {{}}, true},
      {"negative k", {1, 1, 1, 1, -5, 1, -1, -1}, 2, 0, {}, true},
      {"count cut inside a header", {1, 1, 1, 4, 6}, 8, 6, {}, true},
      {"cvs shorter than the header asks", example, 11, 8, {}, true},
      {"knots shorter than the header asks", example, 12, 5, {}, true},
      {"c of 10^9", {1, 1, 1, 1000000000, 0, 1, -1, -1}, 4, 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NurbsObjects objects;
    TrimsComplexPlugin* t = objects.complex("hostile", c.count, ramp(c.cvs), ramp(c.knots));
    TrimRegionList regions(3);  // emptied first
    t->getTrims(regions, 0, &objects.log);
    ASSERT_EQ(regions.size(), c.regions.size());
    for (size_t r = 0; r < regions.size(); r++) {
      SCOPED_TRACE(r);
      EXPECT_EQ(shapeOf(regions[r].outer), c.regions[r].outer);
      ASSERT_EQ(regions[r].holes.size(), c.regions[r].holes.size());
      for (size_t h = 0; h < regions[r].holes.size(); h++)
        EXPECT_EQ(shapeOf(regions[r].holes[h]), c.regions[r].holes[h]);
    }
    const auto warnings = objects.warnings();
    ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u);
    if (c.warns) EXPECT_NE(warnings[0].find("TrimmingRegionsComplex \"hostile\": parameter \"count\""), std::string::npos)
        << warnings[0];
  }
}

TEST(TrimsComplex, AMissingListGivesNoRegions) {
  NurbsObjects objects;
  auto* t = objects.make<TrimsComplexPlugin>("TrimmingRegionsComplex", "partial");
  NurbsObjects::set(t, "count", ints({2, -1, -1}));
  NurbsObjects::set(t, "cvs", floats({}));
  TrimRegionList regions(1);
  t->getTrims(regions, 0, &objects.log);
  EXPECT_TRUE(regions.empty());
  EXPECT_TRUE(objects.warnings().empty());
}

}  // namespace
