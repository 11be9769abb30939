// The tessellation of partition cells: ear clipping and the vertex graph on
// their worked cases, the polygon difference against Clipper, the ladder
// stitch of a cell with finer neighbours, the trimmed-cell cases with holes,
// and whole partitions checked for watertightness and trimmed area.
#include "geometry/nurbs/CellTessellation.h"
#include "geometry/nurbs/EarClipping.h"
#include "geometry/nurbs/TrimVertexGraph.h"
#include "geometry/nurbs/tests/PartitionTestKit.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <sstream>

namespace TUtils::Testing {
namespace {

// Checks the tessellation from single polygons up to whole partitions by the triangles it emits. A
// recorder serves as the sink and copies each triangle; the tests then compare counts, corners and
// summed areas with hand-worked values, with Clipper or with the polygonised trims. Input loops
// run clockwise and have negative signed area, while emitted triangles must turn
// counter-clockwise, so signs flip between the two. A partition test sets the sink before it
// tessellates and reads lostTrimArea afterwards. Since a gap and an overlap can cancel in a sum of
// areas, whole partitions also have their directed edges paired.
struct Triangle {
  DomainPoint a, b, c;
};

// Copies the corners, so the record does not depend on how long the caller's points live. The area
// is a signed sum in which a clockwise triangle would subtract, which is why tests check the turn
// of each triangle besides the total.
struct TriangleRecorder : TriCallback {
  void triangle(const DomainPoint* a, const DomainPoint* b, const DomainPoint* c) override { tris.push_back({*a, *b, *c}); }
  double area() const {
    double s = 0;
    for (const Triangle& t : tris) s += doubledSignedArea({t.a, t.b, t.c}) / 2;
    return s;
  }
  std::vector<Triangle> tris;
};

void expectPoint(const DomainPoint& got, const DomainPoint& want) {
  EXPECT_DOUBLE_EQ(got.x, want.x);
  EXPECT_DOUBLE_EQ(got.y, want.y);
}

// Negated because the loops are clockwise: the unit square has doubled area -2 and comes out as 1.
double polygonArea(const PolylineList& polys) { return -totalDoubledArea(polys) / 2; }

TEST(EarClipping, WorkedPolygons) {
  struct Case {
    const char* label;
    Polyline polygon;
    size_t triangles;
    // Corners in the order the callback receives them, so a case fixes both which ear is cut first
    // and the corner it starts from.
    Triangle first;
    // The expected return value, in plain and not doubled area. The counter-clockwise unit square
    // yields no triangles and reports its whole area of 1; two points enclose nothing and report
    // 0.
    double lost;
  };
  const Case cases[] = {
      {"clockwise unit square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2, {{0, 0}, {1, 0}, {0, 1}}, 0},
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, {}, 1},
      {"L hexagon: the reflex corner blocks (0,0)", {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}}, 4, {{0, 3}, {0, 0}, {1, 3}}, 0},
      {"collinear vertex on an edge", {{0, 0}, {0, 1}, {1, 1}, {1, 0.5}, {1, 0}}, 2, {{0, 0}, {1, 0}, {0, 1}}, 0},
      {"two points", {{0, 0}, {1, 1}}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TriangleRecorder rec;
    EXPECT_EQ(earClipTriangulate(c.polygon, rec), c.lost);
    ASSERT_EQ(rec.tris.size(), c.triangles);
    // Cases without triangles have no first one to compare, and reading rec.tris[0] would run past
    // the empty vector.
    if (c.triangles == 0) continue;
    expectPoint(rec.tris[0].a, c.first.a);
    expectPoint(rec.tris[0].b, c.first.b);
    expectPoint(rec.tris[0].c, c.first.c);
    for (const Triangle& t : rec.tris) EXPECT_GT(doubledSignedArea({t.a, t.b, t.c}), 0);
    EXPECT_DOUBLE_EQ(rec.area(), -doubledSignedArea(c.polygon) / 2);
  }
  // Keeping edge vertices, the collinear case uses its middle vertex: three
  // triangles, each with (1, 0.5) among its corners or away from x = 1.
  TriangleRecorder rec;
  // The five corners give 5 - 2 = 3 triangles when none is dropped. The default cuts above give
  // two for the same polygon, because the vertex in the middle of the side is left out.
  EXPECT_EQ(earClipTriangulate(cases[3].polygon, rec, EarCuts::KEEP_EDGE_VERTICES), 0);
  ASSERT_EQ(rec.tris.size(), 3u);
  EXPECT_DOUBLE_EQ(rec.area(), 1);
  for (const Triangle& t : rec.tris) {
    int onSide = 0;
    bool usesMiddle = false;
    for (const DomainPoint* p : {&t.a, &t.b, &t.c}) {
      // Two corners on x = 1 mean that the triangle has an edge on that side. It is one half of
      // the side if (1, 0.5) is among the corners; otherwise it spans the full side, and a
      // neighbour that does use the middle point would not match it.
      onSide += p->x == 1;
      usesMiddle |= p->x == 1 && p->y == 0.5;
    }
    EXPECT_TRUE(onSide < 2 || usesMiddle) << "an edge along x = 1 passes over (1, 0.5)";
  }
}

TEST(TrimVertexGraph, WorkedGraphs) {
  const Polyline a = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
  VertexGraph g;
  // The two squares lie apart, so the graph is just two separate rings: vertices 0 to 3 are the
  // first polygon and 4 to 7 the second.
  buildVertexGraph(a, {{5, 5}, {5, 6}, {6, 6}, {6, 5}}, g);
  EXPECT_FALSE(g.crossed || g.touched);
  ASSERT_EQ(g.vertices.size(), 8u);
  for (int i = 0; i < 8; i++) {
    SCOPED_TRACE(i);
    const ClipVertex& v = g.vertices[size_t(i)];
    const bool onA = i < 4;
    const int base = onA ? 0 : 4;
    // Neighbours wrap within their own ring. For i = 4 the base is 4, so the previous vertex is 4
    // + 3 = 7 and the next one is 5.
    EXPECT_EQ(onA ? v.prevA : v.prevB, base + (i - base + 3) % 4);
    EXPECT_EQ(onA ? v.nextA : v.nextB, base + (i - base + 1) % 4);
    // -1 in the other polygon's links says that the vertex is not on that polygon; a crossing has
    // links in both.
    EXPECT_EQ(onA ? v.prevB : v.prevA, -1);
    EXPECT_FALSE(isIntersectionVertex(v));
  }

  // The squares [0, 2] and [1, 3] overlap in a unit corner, and their sides cross at (1, 2) and
  // (2, 1). The crossings follow the eight input corners as vertices 8 and 9. Reusing g also shows
  // that a build replaces the former graph.
  buildVertexGraph(a, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}, g);
  EXPECT_TRUE(g.crossed);
  ASSERT_EQ(g.vertices.size(), 10u);
  std::vector<std::pair<double, double>> crossings;
  for (size_t i = 8; i < 10; i++) {
    EXPECT_TRUE(isIntersectionVertex(g.vertices[i]));
    crossings.push_back({g.vertices[i].point.x, g.vertices[i].point.y});
  }
  // Sorted so that the check does not depend on the order in which the crossings were added.
  std::sort(crossings.begin(), crossings.end());
  EXPECT_EQ(crossings, (std::vector<std::pair<double, double>>{{1, 2}, {2, 1}}));
  for (size_t i = 0; i < 8; i++) EXPECT_FALSE(isIntersectionVertex(g.vertices[i]));
  std::vector<TracedLoop> loops;
  traceVertexGraph(g, loops);
  double kept = 0;
  // Only clockwise loops with more than EPS of doubled area count as remaining polygon; loops of
  // the other turn and slivers are passed over. The doubled areas kept here sum to -6, which gives
  // 3.
  for (const TracedLoop& l : loops)
    if (l.doubledArea + EPS < 0) kept -= l.doubledArea / 2;
  EXPECT_DOUBLE_EQ(kept, 3);  // the square less its overlapped corner

  // An empty first polygon must clear the ten vertices of the previous build, even though the
  // second polygon has corners.
  buildVertexGraph({}, a, g);
  EXPECT_TRUE(g.vertices.empty());
}

TEST(PolygonDifference, WorkedCases) {
  const Polyline square = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  // A clockwise cell of 1/2 by 1/4, area 0.125. The corner triangle with legs of 1/4 takes 0.03125
  // of it, and the triangle over three of its corners takes half, 0.0625.
  const Polyline cell = {{1, 0.5}, {0.5, 0.5}, {0.5, 0.75}, {1, 0.75}};
  struct Case {
    const char* label;
    Polyline a, b;
    // Tells how the case was decided. In these cases boundaries that merely touch or coincide give
    // DIFFERENCE_TRACED just as crossing ones do, even where one polygon contains the other; the
    // disjoint and containment codes go to loops without contact and to empty input.
    int32_t result;
    size_t polygons;
    double area;
  };
  const Case cases[] = {
      {"crossing hole", square, {{2, 1}, {2, 3}, {6, 3}, {6, 1}}, DIFFERENCE_TRACED, 1, 16 - 4},
      {"disjoint hole", square, {{5, 5}, {5, 6}, {6, 6}, {6, 5}}, DIFFERENCE_DISJOINT, 1, 16},
      {"polygon inside a hole", {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, square, DIFFERENCE_A_IN_B, 0, 0},
      {"hole inside the polygon: bridged", square, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}, DIFFERENCE_B_IN_A, 1, 15},
      {"empty hole", square, {}, DIFFERENCE_DISJOINT, 1, 16},
      {"empty polygon", {}, square, DIFFERENCE_A_IN_B, 0, 0},
      // Boundaries that meet without crossing: along shared edges, at
      // shared vertices, a vertex on the other's edge.
      {"hole piece through two cell corners along two sides", cell, {{0.75, 0.5}, {0.5, 0.5}, {0.5, 0.75}},
       DIFFERENCE_TRACED, 1, 0.125 - 0.03125},
      {"the same with the repeated points of the cuts", {{1, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.75}, {1, 0.75}, {1, 0.5}},
       {{0.625, 0.625}, {0.75, 0.5}, {0.75, 0.5}, {0.5, 0.5}, {0.5, 0.75}}, DIFFERENCE_TRACED, 1, 0.125 - 0.03125},
      {"hole piece over three cell corners", cell, {{1, 0.5}, {0.5, 0.5}, {0.5, 0.75}}, DIFFERENCE_TRACED, 1, 0.0625},
      {"an edge along a side, inside", square, {{1, 0}, {1, 2}, {3, 2}, {3, 0}}, DIFFERENCE_TRACED, 1, 16 - 4},
      {"an edge along a side, outside", square, {{1, 0}, {3, 0}, {3, -2}, {1, -2}}, DIFFERENCE_TRACED, 1, 16},
      {"a vertex on a side, inside", square, {{4, 2}, {3, 1}, {3, 3}}, DIFFERENCE_TRACED, 1, 16 - 1},
      {"a vertex on a corner, outside", square, {{4, 4}, {4, 5}, {5, 5}, {5, 4}}, DIFFERENCE_TRACED, 1, 16},
      {"the same polygon", square, square, DIFFERENCE_TRACED, 0, 0},
      {"polygon inside a hole, sharing two sides", {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, square, DIFFERENCE_TRACED, 0, 0},
      {"a hole along one side reaching the other: two pieces", square, {{0, 1}, {0, 3}, {4, 2}}, DIFFERENCE_TRACED, 2, 16 - 4},
      {"a diamond on two sides: two pieces", square, {{0, 2}, {2, 3}, {4, 2}, {2, 1}}, DIFFERENCE_TRACED, 2, 16 - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PolylineList out;
    EXPECT_EQ(polygonDifference(c.a, c.b, out), c.result);
    ASSERT_EQ(out.size(), c.polygons);
    EXPECT_DOUBLE_EQ(polygonArea(out), c.area);
    for (const Polyline& p : out) {
      // Every piece has to keep the clockwise turn of the input, since the ear clipper emits
      // nothing for a loop that turns the other way.
      EXPECT_LT(doubledSignedArea(p), 0);
      TriangleRecorder rec;
      // A hole wholly inside comes back as one loop joined by a bridge, so this also checks that
      // the clipper gets through a boundary that meets itself without losing area.
      EXPECT_EQ(earClipTriangulate(p, rec, EarCuts::KEEP_EDGE_VERTICES), 0);
      EXPECT_DOUBLE_EQ(rec.area(), -doubledSignedArea(p) / 2);
    }
  }
}

// Clockwise star-shaped loops on a grid that Clipper holds exactly.
Polyline randomStar(std::mt19937& rng, double cx, double cy, double rMin, double rMax, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  // One jittered angle per sector of 2 pi / n, decreasing (clockwise): no
  // gap reaches pi, so the loop stays simple.
  std::vector<double> angles;
  // The jitter fills at most 0.8 of a sector, so neighbouring angles are more than 0.2 and less
  // than 1.8 sectors apart. With four corners the widest gap is below 1.8 * 90 = 162 degrees; with
  // three it could reach 216 and pass pi, so callers must ask for at least four.
  for (int k = n - 1; k >= 0; k--) angles.push_back(2 * std::numbers::pi * (k + 0.8 * unit(rng)) / n);
  Polyline p;
  for (double a : angles) {
    const double r = rMin + (rMax - rMin) * unit(rng);
    p.push_back({std::round((cx + r * std::cos(a)) * 4096) / 4096, std::round((cy + r * std::sin(a)) * 4096) / 4096});
  }
  return p;
}

double clipperDifferenceArea(const Polyline& a, const Polyline& b) {
  // A coordinate on the grid of 1/4096 becomes a multiple of 2^28, and one on the grid of eighths
  // a multiple of 2^37. The casts to integers below therefore cut nothing off, which holds only
  // while the input stays on such a grid.
  const double scale = std::ldexp(1.0, 40);
  auto path = [&](const Polyline& p) {
    ClipperLib::Path out;
    for (const DomainPoint& q : p) out.push_back({ClipperLib::cInt(q.x * scale), ClipperLib::cInt(q.y * scale)});
    return out;
  };
  ClipperLib::Clipper clipper;
  clipper.AddPath(path(a), ClipperLib::ptSubject, true);
  clipper.AddPath(path(b), ClipperLib::ptClip, true);
  ClipperLib::Paths diff;
  clipper.Execute(ClipperLib::ctDifference, diff, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  // Clipper gives outer contours and holes opposite turns and a signed area, so the plain sum
  // already takes the holes off.
  for (const auto& p : diff) area += ClipperLib::Area(p);
  // Both coordinates were scaled, so the area carries the factor squared.
  return std::fabs(area) / (scale * scale);
}

TEST(PolygonDifference, MatchesClipperOnRandomPairs) {
  std::mt19937 rng(1090);
  std::uniform_real_distribution<double> unit(0, 1);
  const Polyline square = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  struct Kind {
    const char* label;
    double offset, rMin, rMax;  // of B's centre from A's, B's radii
  };
  // A nested B reaches at most 0.05 + 0.15 = 0.2 from A's centre. A has at least five corners at
  // radius 0.6 or more and gaps below 129.6 degrees, so its edges stay about 0.25 away and B lies
  // strictly inside. A disjoint B keeps 3 - 0.5 = 2.5 away, beyond A's 0.9.
  const Kind kinds[] = {{"crossing", 0.3, 0.2, 0.6}, {"nested", 0.05, 0.05, 0.15}, {"disjoint", 3, 0.2, 0.5}};
  for (const Kind& k : kinds)
    for (int trial = 0; trial < 30; trial++) {
      SCOPED_TRACE(::testing::Message() << k.label << " " << trial);
      const Polyline a = randomStar(rng, 0.5, 0.5, 0.6, 0.9, 5 + trial);
      const double angle = unit(rng) * 2 * std::numbers::pi;
      const Polyline b = randomStar(rng, 0.5 + k.offset * std::cos(angle), 0.5 + k.offset * std::sin(angle), k.rMin, k.rMax, 4 + trial / 2);
      PolylineList out;
      polygonDifference(a, b, out);
      const double want = clipperDifferenceArea(a, b);
      // The tolerance scales with the expected area, which suits these pairs but would demand an
      // exact result where nothing is left.
      EXPECT_NEAR(polygonArea(out), want, 1e-9 * want);
    }
  // Touching at a vertex: a square against diamonds and squares sharing its
  // corner (1, 1) or a point of its side.
  const Polyline touching[] = {
      {{1, 1}, {1.5, 2}, {2, 1}, {1.5, 0.5}},       // outside, corner to corner
      {{1, 1}, {0.5, 0.5}, {0.5, 1.5}},             // crossing at the corner
      {{1, 0.5}, {1.5, 1}, {2, 0.5}, {1.5, 0}},      // outside, vertex on the side
      {{1, 0.5}, {0.5, 0.25}, {0.5, 0.75}},          // inside, vertex on the side
      {{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}}};
  for (size_t i = 0; i < std::size(touching); i++) {
    SCOPED_TRACE(::testing::Message() << "touching " << i);
    Polyline b = touching[i];
    if (doubledSignedArea(b) > 0) std::reverse(b.begin(), b.end());
    PolylineList out;
    polygonDifference(square, b, out);
    const double want = clipperDifferenceArea(square, b);
    EXPECT_NEAR(polygonArea(out), want, 1e-9 * want);
  }
}

// A hand-built tree over a small integer grid: the stitched cell (0, 0, 4, 4)
// and the finer neighbours the case names.
struct GridTree {
  GridTree() {
    // A new partition already has a root, which is removed before the hand-made one takes its
    // place.
    deleteRoot(tree);
    // The root ends at x = 4 and y = 4, so the cell (0, 0, 4, 4) has neighbours only to its left
    // and below; its other two sides are the border of the domain.
    tree.root = node(nullptr, {-4, -4, 4, 4});
  }
  DomainNode* node(DomainNode* parent, CellBox box) {
    auto* n = new DomainNode(parent, &tree);
    n->box = box;
    n->splitState = SPLIT_NEVER;
    return n;
  }
  // Halves n (already final) into two final children.
  void halve(DomainNode* n, bool acrossX) {
    CellBox lo, hi;
    if (acrossX)
      n->box.halveAlongX(lo, hi);
    else
      n->box.halveAlongY(lo, hi);
    // The state must name the direction in which the boxes were halved, or the tree would describe
    // a split that its children do not have.
    n->splitState = acrossX ? SPLIT_ACROSS_X : SPLIT_ACROSS_Y;
    n->child0 = node(n, lo);
    n->child1 = node(n, hi);
  }
  DomainPartition tree;
};

TEST(CellTessellation, StitchedCellsWithFinerNeighbours) {
  using Tri = std::array<CellPoint, 3>;
  struct Case {
    const char* label;
    bool leftSplit, belowSplit;
    // Both chains run from the lower-left to the upper-right corner: l0 up the x0 side and then
    // along the top, l1 along the bottom and then up the x1 side. Points owed to finer neighbours
    // appear in order between the corners.
    CellChain l0, l1;
    std::vector<Tri> triangles;
  };
  const Case cases[] = {
      {"no finer neighbours", false, false, {{0, 0}, {0, 4}, {4, 4}}, {{0, 0}, {4, 0}, {4, 4}},
       {{{{0, 4}, {0, 0}, {4, 0}}}, {{{4, 0}, {4, 4}, {0, 4}}}}},
      {"(0,2) on the x0 side", true, false, {{0, 0}, {0, 2}, {0, 4}, {4, 4}}, {{0, 0}, {4, 0}, {4, 4}},
       {{{{0, 2}, {0, 0}, {4, 0}}}, {{{0, 4}, {0, 2}, {4, 0}}}, {{{4, 4}, {0, 4}, {4, 0}}}}},
      {"(0,2) and (2,0)", true, true, {{0, 0}, {0, 2}, {0, 4}, {4, 4}}, {{0, 0}, {2, 0}, {4, 0}, {4, 4}},
       {{{{0, 2}, {0, 0}, {2, 0}}}, {{{0, 4}, {0, 2}, {4, 0}}}, {{{0, 2}, {2, 0}, {4, 0}}}, {{{4, 0}, {4, 4}, {0, 4}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Root (-4,-4,4,4) across y: below (-4,-4,4,0), above (-4,0,4,4) across
    // x: left (-4,0,0,4) and the cell. Larger neighbours add no points.
    GridTree g;
    g.halve(g.tree.root, false);
    DomainNode* above = g.tree.root->child1;
    g.halve(above, true);
    // Halving the left neighbour (-4, 0, 0, 4) at y = 2 puts a corner of its children at (0, 2),
    // in the middle of the cell's x0 side.
    if (c.leftSplit) g.halve(above->child0, false);
    if (c.belowSplit) {
      DomainNode* below = g.tree.root->child0;
      // The first halving gives (0, -4, 4, 0), which is as wide as the cell and adds no point.
      // Only the second one, at x = 2, puts (2, 0) on the bottom side.
      g.halve(below, true);
      g.halve(below->child1, true);
    }
    DomainNode* cell = above->child1;
    ASSERT_EQ(cell->box, (CellBox{0, 0, 4, 4}));
    CellChain l0, l1;
    collectCellBorder(g.tree, *cell, l0, l1);
    EXPECT_EQ(l0, c.l0);
    EXPECT_EQ(l1, c.l1);
    TriangleRecorder rec;
    g.tree.setTriangleSink(&rec);
    tessellateSubtree(g.tree, cell);
    ASSERT_EQ(rec.tris.size(), c.triangles.size());
    // The triangles are compared in the order of emission and corner by corner, so a change in how
    // the stitch advances along the two chains fails here even if it covers the same area.
    for (size_t i = 0; i < rec.tris.size(); i++) {
      SCOPED_TRACE(i);
      const DomainPoint* got[3] = {&rec.tris[i].a, &rec.tris[i].b, &rec.tris[i].c};
      for (int k = 0; k < 3; k++) {
        // Grid units back from the unit domain, which holds them exactly.
        EXPECT_EQ(got[k]->x / CELL_UNIT, c.triangles[i][size_t(k)].x);
        EXPECT_EQ(got[k]->y / CELL_UNIT, c.triangles[i][size_t(k)].y);
      }
    }
    // The same cell crossed by a region covering it takes the same border
    // points into its polygon.
    TriangleRecorder clipped;
    g.tree.setTriangleSink(&clipped);
    g.tree.hasTrims = 1;
    // The left neighbour has children only in the cases that split it; otherwise the last two
    // entries are null.
    for (DomainNode* n : {g.tree.root->child0, above->child0, above->child0->child0, above->child0->child1})
      if (n) n->trimClass = TRIMS_KEEP_WHOLE;
    cell->trimClass = TRIMS_CROSS_CELL;
    const double u = CELL_UNIT;
    // The region polygon is the cell itself, clockwise, in domain coordinates, that is grid units
    // times CELL_UNIT. Clipping thus removes nothing, and any extra vertices can come only from
    // the neighbours.
    cell->regions.push_back({{{{0, 0}, {0, 4 * u}, {4 * u, 4 * u}, {4 * u, 0}}}, {}});
    tessellateSubtree(g.tree, cell);
    // The chains share their two end points, so the border has l0 + l1 - 2 points and its
    // triangulation two triangles fewer. With (0, 2) alone that is 4 + 3 - 4 = 3.
    EXPECT_EQ(clipped.tris.size(), c.l0.size() + c.l1.size() - 4);
    g.tree.setTriangleSink(nullptr);
    tessellateSubtree(g.tree, g.tree.root);  // no sink: nothing to emit, nothing breaks
  }
}

TEST(CellTessellation, TrimClassesDecideWhatIsEmitted) {
  struct Case {
    const char* label;
    uint8_t hasTrims;
    int32_t trimClass;
    size_t triangles;
  };
  // The unclassified state appears twice on purpose of contrast: without trims the class is
  // ignored and the cell gives its two triangles, with trims an unclassified cell emits nothing.
  const Case cases[] = {{"no trims", 0, TRIMS_UNCLASSIFIED, 2}, {"inside a region", 1, TRIMS_KEEP_WHOLE, 2},
                        {"outside every region", 1, TRIMS_OUTSIDE_ALL, 0}, {"unclassified", 1, TRIMS_UNCLASSIFIED, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DomainPartition tree;
    tree.root->splitState = SPLIT_NEVER;
    tree.root->trimClass = c.trimClass;
    tree.hasTrims = c.hasTrims;
    TriangleRecorder rec;
    tree.setTriangleSink(&rec);
    tessellateSubtree(tree, tree.root);
    EXPECT_EQ(rec.tris.size(), c.triangles);
  }
}

// One crossed cell over the unit domain with the given region pieces.
double crossedCellArea(const PolylineList& outer, const PolylineList& holes, double& lost) {
  DomainPartition tree;
  tree.hasTrims = 1;
  tree.root->splitState = SPLIT_NEVER;
  tree.root->trimClass = TRIMS_CROSS_CELL;
  tree.root->regions.push_back({outer, holes});
  TriangleRecorder rec;
  tree.setTriangleSink(&rec);
  tessellateSubtree(tree, tree.root);
  // With every triangle turning counter-clockwise, no term of the area returned below can cancel
  // another.
  for (const Triangle& t : rec.tris) EXPECT_GT(doubledSignedArea({t.a, t.b, t.c}), 0);
  // Kept apart from the recorded area: a caller that expects an exact result has to find both the
  // right sum and a loss of 0.
  lost = tree.lostTrimArea;
  return rec.area();
}

// Clockwise for x0 < x1 and y0 < y1. Outer pieces and holes are both given in this turn; a hole is
// told by the list it is in, not by its direction.
Polyline squareLoop(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

Polyline circleLoop(double cx, double cy, double r, int n) {
  Polyline p;
  for (int i = 0; i < n; i++) {
    // The negative step makes the loop clockwise.
    const double a = -2 * std::numbers::pi * i / n;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

TEST(CellTessellation, CrossedCellsWithHoles) {
  const Polyline cell = squareLoop(0, 0, 1, 1);
  const Polyline small = circleLoop(0.3, 0.6, 0.05, 64);
  // Taken from the 64-gon, about 0.00784, and not from the circle, about 0.00785: the areas below
  // are compared to 1e-12.
  const double smallArea = -doubledSignedArea(small) / 2;
  struct Case {
    const char* label;
    PolylineList outer, holes;
    double area;
  };
  // Later holes have to work on whatever pieces the earlier ones left. In the last case a strip
  // 0.1 wide leaves 0.9 in two pieces, and each of them then loses a square of 0.01. The two
  // quarter holes leave two squares that meet only at (0.5, 0.5), together 0.5.
  const Case cases[] = {
      {"no holes, duplicate points dropped", {{{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}}}, {}, 1},
      {"crossing hole", {cell}, {squareLoop(0.5, 0.25, 1.5, 0.75)}, 0.75},
      {"disjoint hole", {cell}, {squareLoop(2, 2, 3, 3)}, 1},
      {"polygon inside a hole", {squareLoop(0.2, 0.2, 0.4, 0.4)}, {cell}, 0},
      {"two holes in turn, crossing", {cell}, {squareLoop(-1, 0.5, 0.5, 2), squareLoop(0.5, -1, 2, 0.5)}, 0.5},
      {"a hole wholly inside the cell", {cell}, {small}, 1 - smallArea},
      {"two interior holes and a crossing one", {cell},
       {small, circleLoop(0.7, 0.3, 0.1, 32), squareLoop(0.8, 0.8, 1.2, 1.2)},
       1 - smallArea + doubledSignedArea(circleLoop(0.7, 0.3, 0.1, 32)) / 2 - 0.04},
      {"a hole split into the two pieces of a crossing", {cell},
       {squareLoop(0.45, -1, 0.55, 2), squareLoop(0.1, 0.1, 0.2, 0.2), squareLoop(0.8, 0.1, 0.9, 0.2)}, 0.9 - 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    double lost = -1;
    EXPECT_NEAR(crossedCellArea(c.outer, c.holes, lost), c.area, 1e-12);
    EXPECT_EQ(lost, 0);
  }
}

// A clockwise simple polygon of n corners on the grid of eighths, a star
// about (cx, cy) snapped to the grid, or empty when the snapping left it
// touching itself. On the grid every contact is exact: corners on corners,
// corners on edges and edges along edges are the rule, not the exception.
Polyline gridStar(std::mt19937& rng, int cx, int cy, int rMax, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  // Corners stay integers, counted in eighths, until the loop is accepted, so every cross product
  // and comparison below is exact and needs no tolerance.
  std::vector<std::array<int64_t, 2>> q;
  for (int k = n - 1; k >= 0; k--) {
    const double a = 2 * std::numbers::pi * (k + 0.8 * unit(rng)) / n, r = 1 + (rMax - 1) * unit(rng);
    q.push_back({cx + std::llround(r * std::cos(a)), cy + std::llround(r * std::sin(a))});
  }
  auto cross = [](std::array<int64_t, 2> o, std::array<int64_t, 2> a, std::array<int64_t, 2> b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  auto between = [](int64_t a, int64_t b, int64_t c) { return std::min(a, b) <= c && c <= std::max(a, b); };
  // True also at the end points of the segment, so a corner that merely touches another edge
  // counts as contact.
  auto onSegment = [&](std::array<int64_t, 2> p, std::array<int64_t, 2> r, std::array<int64_t, 2> s) {
    return cross(r, s, p) == 0 && between(r[0], s[0], p[0]) && between(r[1], s[1], p[1]);
  };
  const size_t m = q.size();
  int64_t area2 = 0;
  for (size_t i = 0; i < m; i++) {
    const auto &p0 = q[i], &p1 = q[(i + 1) % m], &p2 = q[(i + 2) % m];
    area2 += p0[0] * p1[1] - p1[0] * p0[1];
    if (p0 == p1) return {};
    // No way back along the edge just come.
    if (cross(p0, p1, p2) == 0 && (p2[0] - p1[0]) * (p1[0] - p0[0]) + (p2[1] - p1[1]) * (p1[1] - p0[1]) < 0) return {};
    for (size_t j = i + 2; j < m; j++) {
      // Edge j ends where edge i starts, which happens for i = 0 and the last edge. Their shared
      // corner would otherwise be reported as contact and every polygon rejected; the neighbour on
      // the other side is left out by starting at i + 2.
      if ((j + 1) % m == i) continue;
      const auto &r = q[j], &t = q[(j + 1) % m];
      const int64_t d1 = cross(p0, p1, r), d2 = cross(p0, p1, t), d3 = cross(r, t, p0), d4 = cross(r, t, p1);
      // Strict signs catch only edges that pass through each other; a corner on an edge or an
      // overlap has a zero among the four values and is left to the test below.
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return {};
      if (onSegment(r, p0, p1) || onSegment(t, p0, p1) || onSegment(p0, r, t) || onSegment(p1, r, t)) return {};
    }
  }
  // A clockwise loop has negative doubled area. Snapping can flatten the loop, and with three
  // corners a gap may pass pi, where one short radius is enough to turn it over.
  if (area2 >= 0) return {};
  Polyline out;
  for (const auto& p : q) out.push_back({p[0] / 8.0, p[1] / 8.0});
  return out;
}

// Cells and polygons on the grid of eighths minus holes on it, through the
// difference and through the crossed-cell tessellation, against Clipper.
TEST(CellTessellation, GridPolygonsMinusGridHolesMatchClipper) {
  std::mt19937 rng(1292);
  std::uniform_int_distribution<int> centre(0, 8), corners(3, 8);
  const Polyline cell = squareLoop(0, 0, 1, 1);
  int touching = 0;
  for (int trial = 0; trial < 400; trial++) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    Polyline a = cell, b;
    // Even trials use the cell itself as A. Odd ones draw a star about the centre with radius up
    // to 5 eighths, so it may reach 1/8 beyond the unit square, and draw again until one survives
    // the checks.
    if (trial % 2 == 1)
      while ((a = gridStar(rng, 4, 4, 5, corners(rng))).empty()) {
      }
    while ((b = gridStar(rng, centre(rng), centre(rng), 6, corners(rng))).empty()) {
    }
    const double want = clipperDifferenceArea(a, b);
    PolylineList out;
    // Adds one for each trial in which the boundaries met, whether they crossed or only touched.
    touching += polygonDifference(a, b, out) == DIFFERENCE_TRACED;
    // An absolute tolerance, because a hole may cover A entirely and leave an expected area of 0.
    EXPECT_NEAR(polygonArea(out), want, 1e-12);
    double lost = -1;
    EXPECT_NEAR(crossedCellArea({a}, {b}, lost), want, 1e-12);
    EXPECT_EQ(lost, 0);
    // FAIL leaves the test, so the first failing trial ends the run and prints its two polygons in
    // whole grid units, ready to be copied into a case of their own.
    if (::testing::Test::HasFailure()) {
      std::ostringstream text;
      for (const Polyline* p : {&a, &b}) {
        text << (p == &a ? "A:" : "\nB:");
        for (const DomainPoint& q : *p) text << " (" << q.x * 8 << ", " << q.y * 8 << ")";
      }
      FAIL() << text.str() << " (in eighths)";
    }
  }
  EXPECT_GT(touching, 200) << "the grid gives contacts in most trials";
}

TEST(CellTessellation, DegenerateLoopsFinish) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Polyline cell = squareLoop(0, 0, 1, 1);
  struct Case {
    const char* label;
    PolylineList outer, holes;
  };
  const Case cases[] = {
      {"collinear overlapping edges", {cell}, {{{0, 0.2}, {0, 0.8}, {0.5, 0.8}, {0.5, 0.2}}}},
      {"repeated vertices", {{{0, 0}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 0}}}, {{{0.5, 0.5}, {0.5, 0.5}, {0.6, 0.6}, {0.5, 0.5}}}},
      {"a loop of one point", {{{0.5, 0.5}}}, {{{0.5, 0.5}}}},
      {"a hole of one point", {cell}, {{{0.5, 0.5}}}},
      {"empty loops", {{}}, {{}}},
      {"NaN points", {{{0, 0}, {nan, 1}, {1, 1}, {1, 0}}}, {{{0.2, 0.2}, {0.2, nan}, {0.4, 0.4}, {0.4, 0.2}}}},
      {"figure eight", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, {}},
      {"outer with a self-touching hole", {cell}, {{{0.2, 0.2}, {0.2, 0.4}, {0.3, 0.3}, {0.4, 0.4}, {0.4, 0.2}, {0.3, 0.3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    double lost = 0;
    // The area is not checked, since most of these loops have no clear inside. The helper still
    // requires each emitted triangle to have positive area, and a triangle with a NaN corner would
    // fail that comparison.
    crossedCellArea(c.outer, c.holes, lost);
    EXPECT_GE(lost, 0) << "the statistic never shrinks";
  }
}

// Tessellates each leaf while the walk stands on it. It keeps only a reference to the tree, so the
// tree has to outlive it.
struct TessellateLeaves : PartitionCallback {
  explicit TessellateLeaves(DomainPartition& t) : tree(t) {}
  void leaf(DomainNode* node) override { tessellateSubtree(tree, node); }
  DomainPartition& tree;
};

// The triangles of a whole partition close up: each directed edge once, and
// an edge without a partner lies on the domain's border or on a segment of
// the polygonised trims; every triangle turns counter-clockwise.
void expectClosedUp(const std::vector<Triangle>& tris, const DomainPartition& tree) {
  Polyline trimSegments;  // pairs of ends
  for (const TrimRegionPolygons& r : tree.root->regions)
    for (const PolylineList* list : {&r.outer, &r.holes})
      for (const Polyline& loop : *list)
        for (size_t i = 0; i < loop.size(); i++) {
          trimSegments.push_back(loop[i]);
          trimSegments.push_back(loop[(i + 1) % loop.size()]);
        }
  auto nearSegment = [](const DomainPoint& p, const DomainPoint& s, const DomainPoint& t) {
    const double dx = t.x - s.x, dy = t.y - s.y, len2 = dx * dx + dy * dy;
    // A repeated point in a loop gives a segment of length zero; u = 0 then measures the distance
    // to that point instead of dividing by zero. The clamp keeps points beyond an end from
    // counting as near.
    const double u = len2 > 0 ? std::clamp(((p.x - s.x) * dx + (p.y - s.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - s.x - u * dx, p.y - s.y - u * dy) < 1e-9;
  };
  auto onBoundary = [&](const DomainPoint& p, const DomainPoint& q) {
    // Border points are compared exactly, because cell corners are held exactly in the unit
    // domain. Points on trims come from computed cuts and get the 1e-9 above.
    for (double c : {0.0, 1.0})
      if ((p.x == c && q.x == c) || (p.y == c && q.y == c)) return true;
    // Both ends must lie near the same segment. An edge that cuts across a corner of the trims
    // from one segment to the next is still reported as open.
    for (size_t i = 0; i < trimSegments.size(); i += 2)
      if (nearSegment(p, trimSegments[i], trimSegments[i + 1]) && nearSegment(q, trimSegments[i], trimSegments[i + 1]))
        return true;
    return false;
  };
  using Key = std::pair<std::pair<double, double>, std::pair<double, double>>;
  // The keys are raw coordinates, so two cells have to produce bit-identical points along their
  // common side. A difference in the last digit shows up as an open edge.
  std::map<Key, int> edges;
  for (const Triangle& t : tris) {
    EXPECT_GT(doubledSignedArea({t.a, t.b, t.c}), 0);
    const DomainPoint* c[3] = {&t.a, &t.b, &t.c};
    // Of two counter-clockwise triangles that share an edge, one runs along it in each direction,
    // so the partner of an edge is its key with the ends swapped.
    for (int k = 0; k < 3; k++) edges[{{c[k]->x, c[k]->y}, {c[(k + 1) % 3]->x, c[(k + 1) % 3]->y}}]++;
  }
  int open = 0, doubled = 0;
  for (const auto& [e, n] : edges) {
    // The same directed edge twice means two triangles on the same side of it, that is an overlap.
    if (n > 1) doubled++;
    const DomainPoint p{e.first.first, e.first.second}, q{e.second.first, e.second.second};
    if (!edges.count({e.second, e.first}) && !onBoundary(p, q)) {
      // All open edges are counted, but only the first is printed, to keep a torn partition from
      // flooding the log.
      if (open++ == 0) ADD_FAILURE() << "open edge (" << p.x << ", " << p.y << ") - (" << q.x << ", " << q.y << ")";
    }
  }
  EXPECT_EQ(doubled, 0);
  EXPECT_EQ(open, 0) << "edges without a partner inside the trimmed area";
}

// Random partitions of a bumpy patch with a rectangle region (partly outside
// the domain) holding circle holes, or a circle region: the triangles close
// up and add up to the analytic trimmed area.
TEST(CellTessellation, RandomPartitionsAreWatertight) {
  std::mt19937 rng(1091);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 16; trial++) {
    const bool keep = trial % 2 == 1;
    SCOPED_TRACE(::testing::Message() << "trial " << trial << (keep ? " keeping transient nodes" : ""));
    const double x0 = -0.2 + 0.4 * unit(rng), y0 = -0.2 + 0.4 * unit(rng);
    const double x1 = 0.8 + 0.4 * unit(rng), y1 = 0.8 + 0.4 * unit(rng);
    struct Circle {
      double cx, cy, r;
    };
    std::vector<Circle> circles;
    TrimRegionList regions;
    const int kind = trial % 4;  // 0, 1: a rectangle with holes; 2: one circle; 3: no trims
    if (kind < 2) {
      TrimLoop outer = sidesLoop({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
      std::vector<TrimLoop> holes;
      circles.push_back({0.3 + 0.1 * unit(rng), 0.3 + 0.1 * unit(rng), 0.05 + 0.1 * unit(rng)});
      // The two holes cannot overlap: their centres are at least 0.25 apart along both axes, about
      // 0.354 in all, while the radii add up to at most 0.15 + 0.13 = 0.28.
      if (kind == 1) circles.push_back({0.65 + 0.1 * unit(rng), 0.65 + 0.1 * unit(rng), 0.03 + 0.1 * unit(rng)});
      for (const Circle& c : circles) {
        TrimCurve curve = circleCurve(c.cx, c.cy, c.r);
        // The circle is used unchanged as an outer loop further down; as a hole it has to have the
        // boundary flag cleared.
        curve.boundary = false;
        holes.push_back({curve});
      }
      regions.push_back(regionOf(outer, holes));
    } else if (kind == 2) {
      circles.push_back({0.3 + 0.4 * unit(rng), 0.3 + 0.4 * unit(rng), 0.1 + 0.15 * unit(rng)});
      regions.push_back(regionOf({circleCurve(circles[0].cx, circles[0].cy, circles[0].r)}));
    }
    double want = 1;
    if (kind < 2) {
      // Only the part of the rectangle within the unit domain counts. With x0 = -0.1 and x1 = 0.9
      // the width is 0.9, not 1.
      want = (std::min(x1, 1.0) - std::max(x0, 0.0)) * (std::min(y1, 1.0) - std::max(y0, 0.0));
      for (const Circle& c : circles) want -= std::numbers::pi * c.r * c.r;
    } else if (kind == 2) {
      want = std::numbers::pi * circles[0].r * circles[0].r;
    }
    PartitionFixture f(planePatch([&](int i, int j) { return 0.3 * std::sin(3.0 * i + 2.0 * j + trial); }));
    f.build(regions, 0.5 + 2 * unit(rng), 3 + trial % 6);
    f.tree.keepTransient = keep ? 1 : 0;
    // The trims as polygonised: what the cells must cover exactly.
    double polygonised = regions.empty() ? 1 : 0;
    // Outer polygons less holes, region by region. The root's polygons have to be cut to the
    // domain already, or a rectangle that sticks out would exceed the expected area.
    for (const TrimRegionPolygons& r : f.tree.root->regions) polygonised += polygonArea(r.outer) - polygonArea(r.holes);
    // A chord of the screen tolerance cuts off at most its sagitta along the circle.
    const double sagitta = 0.5 / f.pixelsPerUnit();
    double circleTolerance = 0;
    for (const Circle& c : circles) circleTolerance += 2 * std::numbers::pi * c.r * sagitta;
    EXPECT_NEAR(polygonised, want, circleTolerance + 1e-12);
    TriangleRecorder rec;
    f.tree.setTriangleSink(&rec);
    TessellateLeaves walk(f.tree);
    forEachLeaf(f.tree, walk);
    // The recorder holds copies and the check below reads only the root's regions, so nodes can be
    // pruned before the triangles are examined.
    pruneTransientNodes(f.tree);
    expectClosedUp(rec.tris, f.tree);
    // The comparison with the analytic area allowed for the chords of the circles. Against the
    // polygons the cells were actually cut with, only rounding may remain.
    EXPECT_NEAR(rec.area(), polygonised, 1e-9 * polygonised);
    EXPECT_EQ(f.tree.lostTrimArea, 0);
  }
}

// A small hole wholly inside one cell of a real partition removes its own
// area, not its cell.
TEST(CellTessellation, SmallHoleInsideOneCellRemovesItsArea) {
  PartitionFixture f;
  // The outer square reaches well beyond the unit domain on every side, so the hole is the only
  // thing that takes area away.
  const TrimLoop square = sidesLoop({{-1, -1}, {-1, 2}, {2, 2}, {2, -1}});
  TrimCurve hole = circleCurve(0.3, 0.6, 0.05);
  hole.boundary = false;
  f.build({regionOf(square, {{hole}})}, 0.5, 2);
  double holeArea = 0;
  for (const TrimRegionPolygons& r : f.tree.root->regions) holeArea += polygonArea(r.holes);
  // The circle has an area of about 0.00785. The bound makes sure that sampling left a real
  // polygon, without which the area check below would pass with no hole at all.
  ASSERT_GT(holeArea, 0.007);
  TriangleRecorder rec;
  f.tree.setTriangleSink(&rec);
  TessellateLeaves walk(f.tree);
  forEachLeaf(f.tree, walk);
  EXPECT_NEAR(rec.area(), 1 - holeArea, 1e-12);
  EXPECT_EQ(f.tree.lostTrimArea, 0);
}

// Holes whose corners lie on the cell lines of a partition of depth 3 (cells
// of 1/2 by 1/4 or 1/4 by 1/2): edges through cell corners, corners on cell
// sides and on the domain's border, edges along cell lines. Each leaf's
// triangles cover exactly the trim polygons within its cell and the whole
// closes up; a hole of one curve per side keeps its corners, so its leaves
// also match the exact hole.
TEST(CellTessellation, DyadicHolesMatchTheTrimsCellByCell) {
  struct Case {
    const char* label;
    std::vector<DomainPoint> corners;
  };
  // Clockwise from the lowest corner: bottom, left, top, right.
  auto diamond = [](double cx, double cy, double r) {
    return std::vector<DomainPoint>{{cx, cy - r}, {cx - r, cy}, {cx, cy + r}, {cx + r, cy}};
  };
  const Case cases[] = {
      {"diamond through the cell corners about the centre", diamond(0.5, 0.5, 0.25)},
      {"diamond about (3/8, 1/2)", diamond(0.375, 0.5, 0.25)},
      {"diamond with a corner on the border", diamond(0.25, 0.5, 0.25)},
      {"small diamond between cell lines", diamond(0.375, 0.5, 0.125)},
      {"large diamond", diamond(0.375, 0.5, 0.375)},
      {"square with its sides along cell lines", {{0.25, 0.25}, {0.25, 0.75}, {0.5, 0.75}, {0.5, 0.25}}},
      {"triangle with a corner on a cell side", {{0.3, 0.1}, {0.5, 0.375}, {0.7, 0.1}}},
  };
  const double scale = std::ldexp(1.0, 40);
  auto path = [&](const Polyline& p) {
    ClipperLib::Path out;
    // Sampled trims need not lie on a binary grid, so coordinates are rounded to the nearest
    // 2^-40, about 1e-12, well within the tolerances of the area checks.
    for (const DomainPoint& q : p) out.push_back({ClipperLib::cInt(std::llround(q.x * scale)), ClipperLib::cInt(std::llround(q.y * scale))});
    return out;
  };
  // The area of the cell within the outer polygons and outside the holes.
  auto clippedArea = [&](const CellRect& c, const PolylineList& outer, const PolylineList& holes) {
    // Two runs, because one run carries out one operation: the outer polygons are first cut to the
    // cell, then the holes are taken off what is left.
    ClipperLib::Clipper inCell;
    for (const Polyline& p : outer) inCell.AddPath(path(p), ClipperLib::ptSubject, true);
    inCell.AddPath(path(squareLoop(c.x0, c.y0, c.x1, c.y1)), ClipperLib::ptClip, true);
    ClipperLib::Paths kept, left;
    inCell.Execute(ClipperLib::ctIntersection, kept, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::Clipper minusHoles;
    minusHoles.AddPaths(kept, ClipperLib::ptSubject, true);
    for (const Polyline& p : holes) minusHoles.AddPath(path(p), ClipperLib::ptClip, true);
    minusHoles.Execute(ClipperLib::ctDifference, left, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    for (const auto& p : left) area += ClipperLib::Area(p);
    return std::fabs(area) / (scale * scale);
  };
  const Polyline domain = squareLoop(0, 0, 1, 1);
  for (const Case& c : cases)
    for (const bool oneCurve : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.label << (oneCurve ? ", one closed curve" : ", one curve per side"));
      // One closed curve, as a trims complex gives a polyline hole, is
      // sampled as a whole and cuts the corners within the tolerance.
      TrimLoop hole;
      if (oneCurve) {
        std::vector<DomainPoint> closed = c.corners;
        // A polyline curve closes only if its last point repeats the first, while sidesLoop takes
        // the corners without repetition.
        closed.push_back(c.corners.front());
        hole = {polylineCurve(closed)};
      } else {
        hole = sidesLoop(c.corners);
      }
      for (TrimCurve& curve : hole) curve.boundary = false;
      PartitionFixture f(planePatch([](int i, int j) { return 0.3 * std::sin(3.0 * i + 2.0 * j); }));
      f.build({regionOf({polylineCurve({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}})}, {hole})}, 0.5, 3);
      const TrimRegionPolygons& trims = f.tree.root->regions.at(0);
      const Polyline exact(c.corners.begin(), c.corners.end());
      int deepest = 0;
      TriangleRecorder all;
      for (DomainNode* leaf : leavesOf(f.tree)) {
        const CellRect r = cellRectangle(f.tree, leaf->box);
        SCOPED_TRACE(::testing::Message() << "cell [" << r.x0 << ", " << r.x1 << "] x [" << r.y0 << ", " << r.y1 << "]");
        deepest = std::max(deepest, leaf->depth);
        TriangleRecorder rec;
        // Each leaf reports into a recorder of its own, so an area missing in one cell cannot be
        // made up by too much in another. The triangles are gathered afterwards for the check of
        // the whole.
        f.tree.setTriangleSink(&rec);
        tessellateSubtree(f.tree, leaf);
        EXPECT_NEAR(rec.area(), clippedArea(r, trims.outer, trims.holes), 1e-9);
        if (!oneCurve) EXPECT_NEAR(rec.area(), clippedArea(r, {domain}, {exact}), 1e-7);
        all.tris.insert(all.tris.end(), rec.tris.begin(), rec.tris.end());
      }
      // The cases are about corners and edges that meet the cell lines of depth 3. A partition
      // that stopped earlier would pass without having those contacts.
      EXPECT_EQ(deepest, 3);
      // Matching areas in each leaf say nothing about the seams: a point that one cell has on a
      // common side and its neighbour lacks changes no area, and shows only in the pairing of
      // edges.
      expectClosedUp(all.tris, f.tree);
      EXPECT_EQ(f.tree.lostTrimArea, 0);
    }
}

}  // namespace
}  // namespace TUtils::Testing
