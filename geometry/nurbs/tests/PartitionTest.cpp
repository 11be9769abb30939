// The adaptive domain partition: the integer cell boxes and the tree walks,
// the cut of trim loops at a line (worked cases and a random property), the
// node split's classification and decision, the trim polygonisation (the
// border detour, a circle against the analytic circle), and the worst-first
// driver, with the clipped trim areas checked against Clipper.
#include "geometry/nurbs/tests/PartitionTestKit.h"
#include "geometry/nurbs/TrimLoopSplit.h"
#include "geometry/nurbs/TrimWorkCurve.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>

namespace TUtils::Testing {
namespace {

void expectPolyline(const Polyline& got, const Polyline& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, want[i].x, 1e-15);
    EXPECT_NEAR(got[i].y, want[i].y, 1e-15);
  }
}

int countNodes(const DomainNode* n) { return n ? 1 + countNodes(n->child0) + countNodes(n->child1) : 0; }

TEST(DomainPartitionTree, BoxesAndWalks) {
  DomainPartition tree;
  tree.xMin = 2, tree.xMax = 4, tree.yMin = -1, tree.yMax = 1;
  EXPECT_EQ(tree.root->box, (CellBox{0, 0, 1 << 20, 1 << 20}));
  const CellRect r = cellRectangle(tree, tree.root->box);
  EXPECT_EQ(r.x0, 2);
  EXPECT_EQ(r.y0, -1);
  EXPECT_EQ(r.x1, 4);
  EXPECT_EQ(r.y1, 1);
  EXPECT_EQ(leavesOf(tree), std::vector<DomainNode*>{tree.root});

  CellBox low, high;
  tree.root->box.halveAlongY(low, high);
  EXPECT_EQ(low, (CellBox{0, 0, 1 << 20, 1 << 19}));
  EXPECT_EQ(high, (CellBox{0, 1 << 19, 1 << 20, 1 << 20}));
  CellBox{3, 0, 8, 2}.halveAlongX(low, high);
  EXPECT_EQ(low, (CellBox{3, 0, 5, 2}));
  EXPECT_EQ(high, (CellBox{5, 0, 8, 2}));
  int32_t x = -7, y = -7;
  const CellBox b{1, 2, 3, 4};
  const std::pair<int, std::pair<int, int>> corners[] = {{0, {1, 2}}, {1, {1, 4}}, {2, {3, 4}}, {3, {3, 2}}, {4, {3, 2}}};
  for (const auto& [k, want] : corners) {
    SCOPED_TRACE(k);
    b.corner(k, x, y);  // k = 4 leaves the previous corner
    EXPECT_EQ(std::pair(x, y), want);
  }

  // child1's subtree before child0's.
  DomainNode& root = *tree.root;
  root.child0 = new DomainNode(&root, &tree);
  root.child1 = new DomainNode(&root, &tree);
  EXPECT_EQ(root.child0->depth, 1);
  EXPECT_EQ(leavesOf(tree), (std::vector<DomainNode*>{root.child1, root.child0}));

  // A persistent leaf split transiently, one transient child split again:
  // pruning deletes all four (ASan sees a double delete or a leak).
  DomainNode* leaf = root.child0;
  auto splitTransient = [&](DomainNode* n) {
    n->child0 = new DomainNode(n, &tree);
    n->child1 = new DomainNode(n, &tree);
    n->child0->transient = n->child1->transient = true;
  };
  splitTransient(leaf);
  splitTransient(leaf->child1);
  leaf->splitState = SPLIT_ACROSS_X;
  EXPECT_EQ(countNodes(tree.root), 7);
  pruneTransientNodes(tree);
  EXPECT_EQ(countNodes(tree.root), 3);
  EXPECT_TRUE(leaf->isLeaf());
  EXPECT_EQ(leaf->splitState, SPLIT_ACROSS_X);

  // forEachLeaf prunes what the callback made, unless keepTransient.
  struct Splitter : PartitionCallback {
    std::function<void(DomainNode*)> f;
    int calls = 0;
    void leaf(DomainNode* n) override {
      calls++;
      f(n);
    }
  } splitter;
  splitter.f = splitTransient;
  for (int keep : {0, 1}) {
    SCOPED_TRACE(keep);
    tree.keepTransient = keep;
    splitter.calls = 0;
    forEachLeaf(tree, splitter);
    EXPECT_EQ(splitter.calls, 2);
    EXPECT_EQ(countNodes(tree.root), keep ? 7 : 3);
  }
  pruneTransientNodes(tree);
  EXPECT_EQ(countNodes(tree.root), 3);
}

TEST(TrimLoopSplit, WorkedCuts) {
  const Polyline square{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
  // A U open upwards: arms x in [0, 1] and [2, 3], bottom below y = 1.
  const Polyline u{{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 0.5}, {1, 0.5}, {1, 2}, {0, 2}};
  struct Case {
    const char* label;
    bool acrossX;
    double c;
    Polyline loop;
    PolylineList low, high;
  };
  const Case cases[] = {
      {"square at y = 0.5, p[0] twice in the low piece",
       false,
       0.5,
       square,
       {{{0.2, 0.2}, {0.2, 0.2}, {0.8, 0.2}, {0.8, 0.5}, {0.2, 0.5}}},
       {{{0.8, 0.8}, {0.2, 0.8}, {0.2, 0.5}, {0.8, 0.5}}}},
      {"square at x = 0.5",
       true,
       0.5,
       square,
       {{{0.2, 0.8}, {0.2, 0.2}, {0.2, 0.2}, {0.5, 0.2}, {0.5, 0.8}}},
       {{{0.8, 0.2}, {0.8, 0.8}, {0.5, 0.8}, {0.5, 0.2}}}},
      {"U at y = 1: two arms above, one base below",
       false,
       1,
       u,
       {{{0, 0}, {0, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 0.5}, {1, 0.5}, {1, 1}, {0, 1}}},
       {{{3, 2}, {2, 2}, {2, 1}, {3, 1}}, {{1, 2}, {0, 2}, {0, 1}, {1, 1}}}},
      {"square wholly below", false, 0.9, square, {square}, {}},
      {"touching the line at a vertex keeps the side", false, 0.8, {{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}}, {{{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}}}, {}},
      {"edge on the line, loop below", false, 0.5, {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.5}, {0.2, 0.5}}, {{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.5}, {0.2, 0.5}}}, {}},
      {"edge on the line, loop above", false, 0.5, {{0.5, 0.9}, {0.8, 0.5}, {0.2, 0.5}}, {}, {{{0.5, 0.9}, {0.8, 0.5}, {0.2, 0.5}}}},
      {"edge on the line belongs to the piece the walk came from",
       false,
       0.5,
       {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.5}, {0.5, 0.5}, {0.5, 0.8}, {0.2, 0.8}},
       {{{0.2, 0.2}, {0.2, 0.2}, {0.8, 0.2}, {0.8, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.2, 0.5}}},
       {{{0.5, 0.8}, {0.2, 0.8}, {0.2, 0.5}, {0.5, 0.5}}}},
      {"every point on the line: whole to p[0]'s side", false, 0.5, {{0, 0.5}, {1, 0.5}, {2, 0.5}}, {{{0, 0.5}, {1, 0.5}, {2, 0.5}}}, {}},
      {"empty loop", false, 0.5, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PolylineList low, high;
    (c.acrossX ? splitLoopAtX : splitLoopAtY)(c.c, c.loop, low, high);
    ASSERT_EQ(low.size(), c.low.size());
    ASSERT_EQ(high.size(), c.high.size());
    for (size_t i = 0; i < low.size(); i++) expectPolyline(low[i], c.low[i]);
    for (size_t i = 0; i < high.size(); i++) expectPolyline(high[i], c.high[i]);
  }
}

TEST(TrimLoopSplit, RandomStarLoopsKeepTheirAreaAndSides) {
  std::mt19937 rng(108);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 300; trial++) {
    const int n = 3 + int(rng() % 40);
    std::vector<double> angles(static_cast<size_t>(n));
    for (double& a : angles) a = unit(rng) * 2 * std::numbers::pi;
    std::sort(angles.begin(), angles.end(), std::greater<>());  // clockwise
    Polyline loop;
    for (double a : angles) {
      const double r = 0.05 + 0.45 * unit(rng);
      loop.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
    }
    const bool acrossX = trial % 2;
    // Some cuts run through a vertex.
    const double c = trial % 5 == 0 ? (acrossX ? loop[0].x : loop[0].y) : 0.05 + 0.9 * unit(rng);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n << " c " << c);
    PolylineList low, high;
    (acrossX ? splitLoopAtX : splitLoopAtY)(c, loop, low, high);
    EXPECT_NEAR(totalDoubledArea(low) + totalDoubledArea(high), doubledSignedArea(loop), 1e-9);
    for (const Polyline& p : low)
      for (const DomainPoint& q : p) EXPECT_LE(acrossX ? q.x : q.y, c + 1e-12);
    for (const Polyline& p : high)
      for (const DomainPoint& q : p) EXPECT_GE(acrossX ? q.x : q.y, c - 1e-12);
  }
}

// A node of depth `depth` in a tree of the given settings over `patch`, with
// one region holding `trimPoints` points.
struct DecisionCase {
  const char* label;
  double bumpV, bumpU;  // lifts of the inner columns (along v) and rows (along u)
  int depth;
  size_t trimPoints;
  int32_t want;
};

TEST(PartitionNodeSplit, SplitDecision) {
  const DecisionCase cases[] = {
      {"flat root splits across y", 0, 0, 0, 0, SPLIT_ACROSS_Y},
      {"flat depth 1 splits across x", 0, 0, 1, 0, SPLIT_ACROSS_X},
      {"flat depth 2 is a leaf", 0, 0, 2, 0, SPLIT_NEVER},
      {"flat depth 2 with 99 trim points is a leaf", 0, 0, 2, 99, SPLIT_NEVER},
      {"flat depth 2 with 100 trim points splits across y", 0, 0, 2, 100, SPLIT_ACROSS_Y},
      {"flat depth 3 with 100 trim points splits across x", 0, 0, 3, 100, SPLIT_ACROSS_X},
      {"curved along v at depth 2 splits across x", 0.1, 0, 2, 0, SPLIT_ACROSS_X},
      {"curved along u at depth 2 splits across y", 0, 0.1, 2, 0, SPLIT_ACROSS_Y},
      {"curved both ways at depth 2 splits across y", 0.1, 0.1, 2, 0, SPLIT_ACROSS_Y},
      {"curved along u at depth 3 splits across y", 0, 0.1, 3, 0, SPLIT_ACROSS_Y},
      {"curved along v at depth 3 splits across x", 0.1, 0, 3, 0, SPLIT_ACROSS_X},
      {"curved both ways at depth 3 splits across x", 0.1, 0.1, 3, 0, SPLIT_ACROSS_X},
      {"at the maximum depth a leaf, error not computed", 0.1, 0.1, 6, 500, SPLIT_NEVER},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.label);
    PartitionFixture f(planePatch([&](int i, int j) {
      return ((j == 1 || j == 2) ? c.bumpV : 0.0) + ((i == 1 || i == 2) ? c.bumpU : 0.0);
    }));
    f.tree.maxDepth = 6;
    f.tree.flatness = 0.5;
    f.tree.errorEvaluator = &f.pixels;
    DomainNode node(nullptr, &f.tree);
    node.depth = c.depth;
    node.patch = f.patch;
    node.regions.resize(1);
    node.regions[0].outer.push_back(Polyline(c.trimPoints));
    node.decideSplit();
    EXPECT_EQ(node.splitState, c.want);
    // 0.1 of lift is ~10 pixels at the surface, well above the threshold.
    if (c.depth < 6 && (c.bumpU || c.bumpV)) EXPECT_GT(node.error, 1.0);
    if (c.depth == 6) EXPECT_EQ(node.error, 0);
  }
}

TEST(PartitionNodeSplit, TrimClassification) {
  // Cells of the unit domain; region pieces given directly.
  const Polyline cellBorder{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const Polyline crossing{{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}};
  struct Case {
    const char* label;
    std::vector<TrimRegionPolygons> regions;
    int32_t want;
    size_t regionsLeft;
  };
  const Case cases[] = {
      {"no regions", {}, TRIMS_OUTSIDE_ALL, 0},
      {"outer piece is the cell border", {{{cellBorder}, {}}}, TRIMS_KEEP_WHOLE, 1},
      {"inside a hole", {{{cellBorder}, {cellBorder}}}, TRIMS_OUTSIDE_ALL, 0},
      {"trims cross the cell", {{{crossing}, {}}}, TRIMS_CROSS_CELL, 1},
      {"a region without outer pieces is removed", {{{}, {crossing}}}, TRIMS_OUTSIDE_ALL, 0},
      {"removal moves the last region in; an inside region ends the walk",
       {{{}, {}}, {{crossing}, {}}, {{cellBorder}, {}}},
       TRIMS_KEEP_WHOLE,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DomainPartition tree;
    DomainNode& root = *tree.root;
    root.regions = c.regions;
    root.classifyTrims();
    EXPECT_EQ(root.trimClass, c.want);
    EXPECT_EQ(root.regions.size(), c.regionsLeft);
  }

  // Children of a class 2 or 3 node inherit without a test; a split halves
  // the box, the patch and the pieces.
  PartitionFixture f;
  f.build({regionOf(sidesLoop({{0, 0}, {0, 1}, {1, 1}, {1, 0}}))});
  DomainNode& root = *f.tree.root;
  EXPECT_EQ(root.trimClass, TRIMS_KEEP_WHOLE);
  ASSERT_FALSE(root.isLeaf());
  for (DomainNode* leaf : leavesOf(f.tree)) {
    EXPECT_EQ(leaf->trimClass, TRIMS_KEEP_WHOLE);
    EXPECT_EQ(leaf->depth, 2);
    EXPECT_FALSE(leaf->transient);
    const CellRect r = cellRectangle(f.tree, leaf->box);
    const PatchDomain d = patchDomain(leaf->patch);
    EXPECT_EQ(std::tuple(d.vMin, d.vMax, d.uMin, d.uMax), std::tuple(r.x0, r.x1, r.y0, r.y1));
    EXPECT_NEAR(-totalDoubledArea(leaf->regions[0].outer), 2 * 0.25, 1e-15);
  }
}

TEST(TrimPolygonisation, BorderRectangleClipsToTheDomain) {
  PartitionFixture f;
  f.build({regionOf(sidesLoop({{0, 0}, {0, 1}, {1, 1}, {1, 0}}))});
  const PolylineList& outer = f.tree.root->regions[0].outer;
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(doubledSignedArea(outer[0]), -2.0);
  for (const DomainPoint& p : outer[0]) {
    EXPECT_TRUE(p.x == 0 || p.x == 1);
    EXPECT_TRUE(p.y == 0 || p.y == 1);
  }
  // Each side on its own is the four-point detour one unit outside.
  Polyline detour;
  borderLineDetour(polylineCurve({{1, 0}, {0, 0}}), {0, 0, 1, 1}, detour);
  expectPolyline(detour, {{1, 0}, {1, -1}, {0, -1}, {0, 0}});
  borderLineDetour(polylineCurve({{0, 0}, {1, 1}}), {0, 0, 1, 1}, detour);  // a diagonal: none
  EXPECT_TRUE(detour.empty());
}

TEST(TrimPolygonisation, CircleLiesOnTheCircleWithinTheScreenTolerance) {
  PartitionFixture f;
  const double tolerance = 0.5, r = 0.25;
  Polyline loop;
  TrimRegion region = regionOf({circleCurve(0.5, 0.5, r)});
  polygonizeOuterBoundary(region, {0, 0, 1, 1}, f.trims, tolerance, loop);
  ASSERT_GT(loop.size(), 40u);
  std::vector<double> angles;
  for (const DomainPoint& p : loop) {
    EXPECT_NEAR(std::hypot(p.x - 0.5, p.y - 0.5), r, 1e-6);
    angles.push_back(std::atan2(p.y - 0.5, p.x - 0.5));
  }
  // Counter-clockwise, no repeated closing point; the largest distance of the
  // circle from each chord (dense samples of the arc) is within tolerance.
  EXPECT_GT(doubledSignedArea(loop), 0);
  EXPECT_GT(std::hypot(loop.front().x - loop.back().x, loop.front().y - loop.back().y), 1e-9);
  double worst = 0;
  for (size_t i = 0; i < loop.size(); i++) {
    const DomainPoint a = loop[i], b = loop[(i + 1) % loop.size()];
    double t0 = angles[i], t1 = angles[(i + 1) % loop.size()];
    if (t1 < t0) t1 += 2 * std::numbers::pi;
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    for (int k = 1; k < 16; k++) {
      const double t = t0 + (t1 - t0) * k / 16;
      const double px = 0.5 + r * std::cos(t) - a.x, py = 0.5 + r * std::sin(t) - a.y;
      worst = std::max(worst, std::fabs(px * (b.y - a.y) - py * (b.x - a.x)) / len);
    }
  }
  EXPECT_LE(worst * f.pixelsPerUnit(), tolerance);

  // A hole of the same circle is sampled as one piece, without the knot
  // decomposition: it ends at the curve's end point, its start dropped.
  region.holes = {{circleCurve(0.5, 0.5, r)}};
  Polyline hole;
  polygonizeHole(region, 0, f.trims, tolerance, hole);
  EXPECT_EQ(std::pair(hole.back().x, hole.back().y), std::pair(0.75, 0.5));
  EXPECT_GT(std::hypot(hole.front().x - 0.75, hole.front().y - 0.5), 1e-6);
  EXPECT_NEAR(std::fabs(doubledSignedArea(hole)), 2 * std::numbers::pi * r * r, 2 * 2e-3);
}

TEST(TrimPolygonisation, SamplesAndEvaluation) {
  PartitionFixture f;
  // A short straight curve is flat at 0.5 pixels: exactly the initial samples.
  const TrimCurve line = polylineCurve({{0.2, 0.2}, {0.3, 0.25}});
  Polyline out;
  polygonizeCurveAdaptive(1, line.cvs, line.knots, f.trims, 0.5, out);
  ASSERT_EQ(out.size(), size_t(TRIM_INITIAL_SAMPLES));
  for (int i = 0; i < TRIM_INITIAL_SAMPLES; i++) {
    EXPECT_NEAR(out[size_t(i)].x, 0.2 + 0.01 * i, 1e-7);
    EXPECT_NEAR(out[size_t(i)].y, 0.2 + 0.005 * i, 1e-7);
  }
  // Tolerances that never hold still finish, within the sample cap.
  for (double tolerance : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(tolerance);
    polygonizeCurveAdaptive(1, line.cvs, line.knots, f.trims, tolerance, out);
    EXPECT_GE(out.size(), size_t(TRIM_INITIAL_SAMPLES));
    EXPECT_LE(out.size(), TRIM_MAX_SAMPLES);
    EXPECT_NEAR(out.back().x, 0.3, 1e-7);
  }

  // A degree-1 closed curve with single interior knots is cut at every
  // vertex: straight pieces give their points, no sampling.
  const TrimCurve triangle = polylineCurve({{0.2, 0.2}, {0.5, 0.8}, {0.8, 0.2}, {0.2, 0.2}});
  polygonizeClosedCurve(triangle, {0, 0, 1, 1}, f.trims, 0.5, out);
  expectPolyline(out, {{0.5f, 0.8f}, {0.8f, 0.2f}, {0.2f, 0.2f}});

  // de Boor of the circle against its exact points.
  const TrimCurve circle = circleCurve(0, 0, 1);
  TrimWorkCurve work;
  ASSERT_TRUE(work.allocate(2, 9, false));
  work.cvs = circle.cvs;
  work.knots = circle.knots;
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.5, 3.99, 4.0}) {
    SCOPED_TRACE(t);
    const TrimVertex p = evaluateTrimCurve(work, t);
    EXPECT_NEAR(std::hypot(p.x / p.w, p.y / p.w), 1, 1e-6);
  }
  const TrimVertex end = evaluateTrimCurve(work, 5);
  EXPECT_EQ(std::tuple(end.x, end.y, end.w), std::tuple(1.0f, 0.0f, 1.0f));
}

TEST(AdaptivePartition, DriverCases) {
  const TrimLoop inside = sidesLoop({{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}, {0.8, 0.2}});  // clockwise
  const TrimLoop insideCcw = sidesLoop({{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}});
  const TrimLoop degenerate = sidesLoop({{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.8}});
  const TrimLoop outside = sidesLoop({{2, 2}, {2, 3}, {3, 3}, {3, 2}});
  const TrimLoop straddling = sidesLoop({{-0.5, 0.25}, {-0.5, 0.75}, {0.5, 0.75}, {0.5, 0.25}});
  const TrimLoop hole = sidesLoop({{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}});
  struct Case {
    const char* label;
    TrimRegionList regions;
    uint8_t hasTrims;
    std::vector<std::pair<size_t, size_t>> pieces;  // per region: outer, holes
    std::vector<double> outerArea;                  // per region, doubled
  };
  const Case cases[] = {
      {"no regions", {}, 0, {}, {}},
      {"degenerate outer loop: empty entry, holes skipped", {regionOf(degenerate, {hole}), regionOf(inside)}, 1, {{0, 0}, {1, 0}}, {0, -0.72}},
      {"clockwise loop stored as it is", {regionOf(inside, {hole})}, 1, {{1, 1}}, {-0.72}},
      {"counter-clockwise loop reversed", {regionOf(insideCcw)}, 1, {{1, 0}}, {-0.72}},
      {"loop outside the domain adds nothing", {regionOf(outside)}, 1, {{0, 0}}, {0}},
      {"loop straddling the border is cut there", {regionOf(straddling)}, 1, {{1, 0}}, {-0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PartitionFixture f;
    // The root's regions as prepared, before the classification drops any.
    prepareTrimRegions(f.tree, c.regions, f.trims, 0.5);
    const DomainNode& root = *f.tree.root;
    EXPECT_EQ(f.tree.hasTrims, c.hasTrims);
    ASSERT_EQ(root.regions.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(root.regions[i].outer.size(), c.pieces[i].first);
      EXPECT_EQ(root.regions[i].holes.size(), c.pieces[i].second);
      EXPECT_NEAR(totalDoubledArea(root.regions[i].outer), c.outerArea[i], 1e-6);
      for (const Polyline& p : root.regions[i].holes) EXPECT_LT(doubledSignedArea(p), 0);
    }
  }

  // A clockwise loop inside the domain is stored as polygonised, a
  // counter-clockwise one reversed.
  for (bool clockwise : {true, false}) {
    SCOPED_TRACE(clockwise);
    PartitionFixture f;
    const TrimRegion region = regionOf(clockwise ? inside : insideCcw);
    f.build({region});
    Polyline loop;
    polygonizeOuterBoundary(region, {0, 0, 1, 1}, f.trims, 0.5, loop);
    if (!clockwise) std::reverse(loop.begin(), loop.end());
    ASSERT_EQ(f.tree.root->regions[0].outer.size(), 1u);
    expectPolyline(f.tree.root->regions[0].outer[0], loop);
  }
}

// Replays the driver's worst-first order on the finished tree: popping the
// largest (error, pointer) pair, a node was split exactly while the budget
// lasted.
void expectWorstFirst(DomainPartition& tree) {
  std::set<std::pair<double, DomainNode*>> queue{{tree.root->error, tree.root}};
  int splits = 0;
  while (!queue.empty()) {
    auto top = std::prev(queue.end());
    DomainNode* n = top->second;
    queue.erase(top);
    const bool splittable = n->splitState != SPLIT_NEVER && splits < PARTITION_SPLIT_BUDGET;
    EXPECT_EQ(!n->isLeaf(), splittable) << "depth " << n->depth << " after " << splits << " splits";
    if (n->isLeaf()) continue;
    queue.insert({n->child0->error, n->child0});
    queue.insert({n->child1->error, n->child1});
    splits++;
  }
}

TEST(AdaptivePartition, SplitBudgetAndSettings) {
  struct Case {
    const char* label;
    double bump, flatness;
    int depth;
    bool heavyTrim;
    size_t wantLeaves;  // 0: the full budget of 19
  };
  const Case cases[] = {
      {"flat, no trims: depth 2", 0, 0.5, 5, false, 4},
      {"curved: worst first", 0.3, 0.5, 40, false, 0},
      {"flatness 0", 0, 0, 40, false, 0},
      {"flatness -1 (equal errors: larger node first)", 0, -1, 40, false, 0},
      {"flatness NaN", 0, std::numeric_limits<double>::quiet_NaN(), 40, false, 0},
      {"depth 0: the root alone", 0.3, 0.5, 0, false, 1},
      {"depth 100 clamped to 40", 0.3, 0.5, 100, false, 0},
      {"1k-vertex trim loop: split until every cell holds under 100 points", 0, 0.5, 40, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PartitionFixture f(planePatch([&](int i, int j) { return (i % 3) * (j % 3) ? c.bump : 0.0; }));
    TrimRegionList regions;
    if (c.heavyTrim) {
      std::vector<DomainPoint> star;
      for (int k = 0; k < 1000; k++) {
        const double a = -2 * std::numbers::pi * k / 1000, r = 0.3 + 0.1 * std::sin(37 * a);
        star.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
      }
      star.push_back(star.front());
      regions.push_back(regionOf({polylineCurve(star)}));
    }
    f.build(regions, c.flatness, c.depth);
    EXPECT_EQ(f.tree.maxDepth, std::clamp(c.depth, 0, MAX_PARTITION_DEPTH));
    const std::vector<DomainNode*> leaves = leavesOf(f.tree);
    if (!c.heavyTrim) EXPECT_EQ(leaves.size(), c.wantLeaves ? c.wantLeaves : size_t(PARTITION_SPLIT_BUDGET + 1));
    EXPECT_LE(leaves.size(), size_t(PARTITION_SPLIT_BUDGET + 1));
    expectWorstFirst(f.tree);
    if (c.heavyTrim) {
      for (DomainNode* leaf : leaves) {
        size_t n = 0;
        for (const TrimRegionPolygons& r : leaf->regions)
          for (const Polyline& p : r.outer) n += p.size();
        if (leaves.size() <= size_t(PARTITION_SPLIT_BUDGET)) EXPECT_LT(n, HEAVY_TRIM_POINTS);
      }
      EXPECT_EQ(f.tree.root->regions[0].outer[0].size(), 1000u);
      double area = 0;
      for (DomainNode* leaf : leaves)
        if (!leaf->regions.empty()) area += totalDoubledArea(leaf->regions[0].outer);
      EXPECT_NEAR(area, doubledSignedArea(f.tree.root->regions[0].outer[0]), 1e-9);
    }
  }
}

TEST(AdaptivePartition, TolerancesThatNeverHoldFinishWithTrims) {
  for (double flatness : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(flatness);
    PartitionFixture f;
    f.build({regionOf({circleCurve(0.5, 0.5, 0.25)})}, flatness, 40);
    EXPECT_EQ(leavesOf(f.tree).size(), size_t(PARTITION_SPLIT_BUDGET + 1));
    ASSERT_EQ(f.tree.root->regions.size(), 1u);
    const size_t points = f.tree.root->regions[0].outer[0].size();
    EXPECT_GE(points, size_t(4 * (TRIM_INITIAL_SAMPLES - 1)));  // four arcs of at least the initial samples
    EXPECT_LE(points, 4 * TRIM_MAX_SAMPLES);
  }
}

TEST(AdaptivePartition, LeavesTileTheDomainAndTrimAreasMatchClipper) {
  // Random star loops, partly outside the domain, clipped into the root and
  // cut down the leaves: the leaf cells tile the domain, and the trim area
  // in the leaves equals Clipper's intersection of the loop with the domain.
  std::mt19937 rng(1080);
  std::uniform_real_distribution<double> unit(0, 1);
  const double scale = std::ldexp(1.0, 40);  // Clipper's rounding of the crossings stays below 1e-12
  for (int trial = 0; trial < 20; trial++) {
    SCOPED_TRACE(trial);
    std::vector<double> angles(size_t(5 + trial * 3));
    for (double& a : angles) a = unit(rng) * 2 * std::numbers::pi;
    std::sort(angles.begin(), angles.end());
    const double cx = 0.2 + 0.6 * unit(rng), cy = 0.2 + 0.6 * unit(rng);
    std::vector<DomainPoint> points;
    ClipperLib::Path path;
    for (double a : angles) {
      const double r = 0.1 + 0.6 * unit(rng);
      // Grid points Clipper and the floats of the trim curve hold exactly.
      const DomainPoint p{std::round((cx + r * std::cos(a)) * 4096) / 4096, std::round((cy + r * std::sin(a)) * 4096) / 4096};
      points.push_back(p);
      path.push_back({ClipperLib::cInt(p.x * scale), ClipperLib::cInt(p.y * scale)});
    }
    PartitionFixture f(planePatch([](int i, int j) { return 0.2 * ((i + j) % 2); }));
    points.push_back(points.front());
    f.build({regionOf({polylineCurve(points)})});  // one closed curve: straight pieces, exact vertices

    ClipperLib::Clipper clipper;
    clipper.AddPath(path, ClipperLib::ptSubject, true);
    clipper.AddPath({{0, 0}, {ClipperLib::cInt(scale), 0}, {ClipperLib::cInt(scale), ClipperLib::cInt(scale)}, {0, ClipperLib::cInt(scale)}},
                    ClipperLib::ptClip, true);
    ClipperLib::Paths inter;
    clipper.Execute(ClipperLib::ctIntersection, inter, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double want = 0;
    for (const auto& p : inter) want += std::fabs(ClipperLib::Area(p));
    want /= scale * scale;

    double cells = 0, trimmed = 0;
    for (DomainNode* leaf : leavesOf(f.tree)) {
      const CellRect r = cellRectangle(f.tree, leaf->box);
      cells += (r.x1 - r.x0) * (r.y1 - r.y0);
      double inLeaf = 0;
      for (const TrimRegionPolygons& region : leaf->regions) inLeaf -= totalDoubledArea(region.outer) / 2;
      if (leaf->trimClass == TRIMS_KEEP_WHOLE) EXPECT_NEAR(inLeaf, (r.x1 - r.x0) * (r.y1 - r.y0), 1e-12);
      if (leaf->trimClass == TRIMS_OUTSIDE_ALL) EXPECT_EQ(inLeaf, 0);
      trimmed += inLeaf;
    }
    EXPECT_NEAR(cells, 1.0, 1e-12);
    EXPECT_NEAR(trimmed, want, 1e-9);
    EXPECT_NEAR(-totalDoubledArea(f.tree.root->regions[0].outer) / 2, want, 1e-9);
  }
}

TEST(AdaptivePartition, MalformedTrimCurvesAreDroppedWithOneWarningEach) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TrimLoop outer = sidesLoop({{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}});
  TrimCurve shortKnots = outer[0];
  shortKnots.knots.pop_back();
  TrimCurve negative = outer[0];
  negative.degree = -1;
  TrimCurve nanPoint = outer[0];
  nanPoint.cvs[1].x = float(nan);
  TrimCurve nanKnot = outer[0];
  nanKnot.knots[1] = nan;
  TrimCurve tooFew = outer[0];
  tooFew.cvs.resize(1);
  tooFew.knots.resize(3);
  // A single closed quadratic whose first double knot puts a piece before its points.
  TrimCurve badPieces = circleCurve(0.5, 0.5, 0.2);
  badPieces.knots = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
  outer.insert(outer.begin() + 2, {shortKnots, negative, nanPoint, nanKnot, tooFew});
  // The second region's bad closed curve is left alone only once its
  // neighbour is dropped.
  TrimRegionList regions{regionOf(outer, {{shortKnots, negative}}), regionOf({negative, badPieces})};
  PartitionFixture f;
  f.build(regions);
  const std::vector<std::string> warnings = f.warnings();
  ASSERT_EQ(warnings.size(), 9u);
  for (const std::string& w : warnings) EXPECT_EQ(w.rfind("surface 'plate': trim curve ", 0), 0u) << w;
  EXPECT_NE(warnings[0].find("curve 2 of the outer boundary of region 0 has a knot count"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[8].find("curve 1 of the outer boundary of region 1 has knot runs whose pieces fall outside"),
            std::string::npos)
      << warnings[8];
  // The good sides still make the region; the hole lost all its curves; the
  // second region is skipped as degenerate (and dropped by the root's
  // classification).
  ASSERT_EQ(f.tree.root->regions.size(), 1u);
  EXPECT_NEAR(totalDoubledArea(f.tree.root->regions[0].outer), -2 * 0.64, 1e-6);
  EXPECT_TRUE(f.tree.root->regions[0].holes.empty());
  EXPECT_EQ(f.tree.root->trimClass, TRIMS_CROSS_CELL);
}

}  // namespace
}  // namespace TUtils::Testing
