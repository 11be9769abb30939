// The six region orders: every grid they are known to give, the cell
// geometry, the layouts init refuses, and that each order visits every cell
// once whatever the grid's shape.
#include "raycast/regions/HilbertRegsGen.h"
#include "raycast/regions/LRRegsGen.h"
#include "raycast/regions/PList.h"
#include "raycast/regions/SpiralRegsGen.h"
#include "raycast/regions/TBCheckerRegsGen.h"
#include "raycast/regions/TBRegsGen.h"
#include "raycast/regions/TriangleRegsGen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace TUtils {
namespace {

// The numbers are those getType answers, which NamesAndTypes checks. Type 5 takes the default
// branch, as would any number outside 0 to 4.
std::unique_ptr<RegsGen> makeOrder(int type) {
  switch (type) {
    case 0: return std::make_unique<TBRegsGen>();
    case 1: return std::make_unique<LRRegsGen>();
    case 2: return std::make_unique<TBCheckerRegsGen>();
    case 3: return std::make_unique<SpiralRegsGen>();
    case 4: return std::make_unique<TriangleRegsGen>();
    default: return std::make_unique<HilbertRegsGen>();
  }
}

// The place of each cell in the generated order, row by row ("a b / c d").
std::string orderGrid(RegsGen& g) {
  // A cell that no region covers keeps -1, so a gap in the order shows in the printed grid.
  std::vector<int> at(size_t(g.count), -1);
  for (int i = 0; i < g.count; i++) {
    const ImageRegion& r = g.regions[i];
    // Turns a corner back into a cell: with origin 32 and width 10, x0 = 52 is column 2. The
    // region size must not be zero, so layouts with more columns than pixels cannot be printed
    // this way.
    const int c = (r.x0 - g.originX) / g.regionWidth, row = (r.y0 - g.originY) / g.regionHeight;
    at[size_t(row * g.cols + c)] = i;
  }
  std::ostringstream out;
  for (int row = 0; row < g.rows; row++) {
    if (row) out << " / ";
    for (int c = 0; c < g.cols; c++) out << (c ? " " : "") << at[size_t(row * g.cols + c)];
  }
  return out.str();
}

// The expected text for the two plain orders. In a 7x5 grid the cell in column 2, row 1 has place
// 9 by rows and 2 * 5 + 1 = 11 by columns.
std::string rowMajor(int cols, int rows, bool byColumns) {
  std::ostringstream out;
  for (int r = 0; r < rows; r++) {
    if (r) out << " / ";
    for (int c = 0; c < cols; c++) out << (c ? " " : "") << (byColumns ? c * rows + r : r * cols + c);
  }
  return out.str();
}

// The size is the side of a square region in pixels, so 70x50 with size 10 has 7 columns and 5
// rows. The expected text has the form orderGrid prints.
struct Grid {
  int type;
  int width, height, size;
  std::string expected;
};

TEST(RegionOrders, KnownGrids) {
  // Each number is a cell's place in the order. The checker on 35 cells has 18 of the first
  // colour, so the second starts at 18. The spiral on 8 columns starts in column (8 - 1) / 2 = 3,
  // left of the middle. The Hilbert order on 7x5 follows the 8x8 curve and closes up the numbers
  // where cells fall outside.
  const Grid grids[] = {
      {0, 70, 50, 10, rowMajor(7, 5, false)},
      {1, 70, 50, 10, rowMajor(7, 5, true)},
      {2, 70, 50, 10,
       "0 18 1 19 2 20 3 / 21 4 22 5 23 6 24 / 7 25 8 26 9 27 10 / 28 11 29 12 30 13 31 / 14 32 15 33 16 34 17"},
      {3, 70, 50, 10,
       "30 20 19 18 17 16 29 / 31 21 6 5 4 15 28 / 32 22 7 0 3 14 27 / 33 23 8 1 2 13 26 / 34 24 9 10 11 12 25"},
      {4, 70, 50, 10,
       "0 34 32 31 26 25 23 / 1 2 33 30 27 24 22 / 3 4 5 29 28 20 21 / 8 7 6 13 14 19 18 / 10 9 11 12 15 16 17"},
      {5, 70, 50, 10,
       "0 1 14 15 16 19 20 / 3 2 13 12 17 18 21 / 4 7 8 11 26 25 22 / 5 6 9 10 27 24 23 / 34 33 32 31 28 29 30"},
      {4, 40, 40, 10, "0 15 13 12 / 1 2 14 11 / 3 4 5 10 / 7 6 8 9"},
      {3, 80, 20, 10, "12 8 4 0 3 7 11 15 / 13 9 5 1 2 6 10 14"},
      {3, 60, 60, 10,
       "20 19 18 17 16 35 / 21 6 5 4 15 34 / 22 7 0 3 14 33 / 23 8 1 2 13 32 / 24 9 10 11 12 31 / 25 26 27 28 29 30"},
      {5, 80, 80, 10,
       "0 1 14 15 16 19 20 21 / 3 2 13 12 17 18 23 22 / 4 7 8 11 30 29 24 25 / 5 6 9 10 31 28 27 26 / "
       "58 57 54 53 32 35 36 37 / 59 56 55 52 33 34 39 38 / 60 61 50 51 46 45 40 41 / 63 62 49 48 47 44 43 42"},
  };
  // The same grids on a rectangle that does not start at the image corner.
  const std::pair<int, int> origins[] = {{0, 0}, {32, 64}};
  for (const auto& origin : origins)
    for (const Grid& g : grids) {
      auto gen = makeOrder(g.type);
      char name[32] = {};
      gen->getName(name, sizeof name);
      SCOPED_TRACE(std::string(name) + " " + std::to_string(g.width) + "x" + std::to_string(g.height) + " at " +
                   std::to_string(origin.first) + "," + std::to_string(origin.second));
      ASSERT_EQ(gen->init(origin.first, origin.second, g.width, g.height, g.size, g.size, 0), 0);
      EXPECT_EQ(gen->generate(), 0);
      EXPECT_EQ(orderGrid(*gen), g.expected);
    }
}

// The spiral as a walk that turns by its bounds, cell by cell.
std::vector<std::pair<int, int>> spiralByRule(int cols, int rows) {
  std::vector<std::pair<int, int>> out;
  // The bounds enclose the start cell alone at first, and the first move is down.
  int c = (cols - 1) / 2, r = (rows - 1) / 2, minC = c, maxC = c, minR = r, maxR = r, dc = 0, dr = 1;
  out.push_back({c, r});
  while (int(out.size()) < cols * rows) {
    do {
      // Once the walk has stepped one cell past a bound, it turns and moves that bound out by one.
      // After the first step down r exceeds maxR, so it goes right and maxR grows; the next step
      // finds c past maxC and turns up. Only one bound can be passed at a time, as each step moves
      // along one axis.
      if (c > maxC) dc = 0, dr = -1, maxC++;
      else if (r > maxR) dc = 1, dr = 0, maxR++;
      else if (c < minC) dc = 0, dr = 1, minC--;
      else if (r < minR) dc = -1, dr = 0, minR--;
      // The walk goes on through cells outside the grid, updating its bounds there, but records
      // only those inside. That keeps the shape of the spiral on a grid such as 8x2.
      c += dc, r += dr;
    } while (c < 0 || c >= cols || r < 0 || r >= rows);
    out.push_back({c, r});
  }
  return out;
}

// The Hilbert curve position by position (column b, row a of step d).
std::vector<std::pair<int, int>> hilbertByStep(int cols, int rows) {
  // The curve is defined on a square whose side is a power of two, so a 7x5 grid uses n = 8.
  int n = 1;
  while (n < cols || n < rows) n *= 2;
  std::vector<std::pair<int, int>> out;
  // All n * n steps are walked, and the positions outside the grid are dropped at the end of each.
  for (long d = 0; d < long(n) * n; d++) {
    long a = 0, b = 0, t = d;
    for (long s = 1; s < n; s *= 2) {
      // Each level takes two bits of the step number and picks a quadrant from them. Step 2 on a
      // 2x2 square gives rx = 1 and ry = 1, which is column 1, row 1; step 1 gives rx = 0 and ry =
      // 1, column 1, row 0.
      const long rx = 1 & (t / 2), ry = 1 & (t ^ rx);
      // In the quadrants with ry = 0 the smaller curve lies transposed, and with rx = 1 also
      // flipped. This must happen before the quadrant's offset is added, since it turns only the
      // part built so far.
      if (ry == 0) {
        if (rx == 1) a = s - 1 - a, b = s - 1 - b;
        std::swap(a, b);
      }
      a += s * rx, b += s * ry, t /= 4;
    }
    if (b < cols && a < rows) out.push_back({int(b), int(a)});
  }
  return out;
}

// The origin is not subtracted here, so this holds only for layouts that start at (0, 0).
std::vector<std::pair<int, int>> cellsOf(RegsGen& g) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < g.count; i++) out.push_back({g.regions[i].x0 / g.regionWidth, g.regions[i].y0 / g.regionHeight});
  return out;
}

TEST(RegionOrders, EveryShapeVisitsEachCellOnceAndFollowsTheCurves) {
  // Sizes in cells: a single cell, single rows and columns, even and odd sides, and sides on and
  // off a power of two, where the triangle, spiral and Hilbert orders have most to skip or
  // balance.
  const std::pair<int, int> shapes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 7}, {7, 3}, {17, 5},
                                        {5, 17}, {33, 2}, {16, 16}, {31, 29}, {64, 1}, {40, 41}};
  for (const auto& shape : shapes)
    for (int type = 0; type < 6; type++) {
      auto gen = makeOrder(type);
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(shape.first) + "x" +
                   std::to_string(shape.second) + " cells");
      // Regions of 4 pixels on a multiple of 4 fit exactly, so dividing a corner by 4 gives its
      // cell.
      ASSERT_EQ(gen->init(0, 0, shape.first * 4, shape.second * 4, 4, 4, 0), 0);
      gen->generate();
      const auto cells = cellsOf(*gen);
      std::map<std::pair<int, int>, int> seen;
      for (const auto& c : cells) seen[c]++;
      // The number of distinct cells catches a missing one, and the counts below catch one that
      // came twice.
      EXPECT_EQ(int(seen.size()), shape.first * shape.second);
      for (const auto& s : seen) EXPECT_EQ(s.second, 1);
      if (type == 3) {
        // The generator's order is compared cell by cell with the walk above, which is written
        // separately and needs no expected grid.
        EXPECT_EQ(cells, spiralByRule(shape.first, shape.second));
      }
      if (type == 5) {
        EXPECT_EQ(cells, hilbertByStep(shape.first, shape.second));
      }
    }
}

// A grid far wider than high must not cost the square around it.
TEST(RegionOrders, LongThinGridsAreQuick) {
  for (int type = 0; type < 6; type++)
    for (bool wide : {true, false}) {
      auto gen = makeOrder(type);
      const auto start = std::chrono::steady_clock::now();
      // With a side of 200000, the square around the strip has 40000000000 cells, and the
      // power-of-two square for the Hilbert curve, with side 262144, has even more.
      ASSERT_EQ(gen->init(0, 0, wide ? 200000 : 1, wide ? 1 : 200000, 1, 1, 0), 0);
      gen->generate();
      // The clock is read before the coverage check, so only init and generate are timed.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::vector<char> seen(200000, 0);
      for (int i = 0; i < gen->count; i++) seen[size_t(wide ? gen->regions[i].x0 : gen->regions[i].y0)]++;
      for (char s : seen) ASSERT_EQ(s, 1) << "type " << type;
      // The triangle order is held to full coverage only, not to the time limit.
      if (type != 4) {
        EXPECT_LT(seconds, 2.0) << "type " << type;
      }
    }
}

// With xymeans 0, xc and yc are the region's size in pixels; with 1 they are the number of columns
// and rows. The last two fields are the nominal region size, which the last column or row need not
// have.
struct Layout {
  const char* label;
  int width, height, xc, yc, xymeans;
  std::vector<int> widths, heights;  // of the columns and rows
  int regionWidth, regionHeight;
};

TEST(RegionOrders, CellGeometry) {
  // By size, 100 pixels give three columns of 32 and a last one of 4. By count, 100 / 3 = 33 and
  // the last column takes 34. Six columns on 4 pixels have width 0 except the last, which takes
  // all 4. A region larger than the image is cut to 10 pixels while regionWidth stays 48.
  const Layout layouts[] = {
      {"pixels: the last column and row take the rest", 100, 70, 32, 32, 0, {32, 32, 32, 4}, {32, 32, 6}, 32, 32},
      {"exact fit", 64, 32, 32, 16, 0, {32, 32}, {16, 16}, 32, 16},
      {"counts: the last column is wider", 100, 10, 3, 1, 1, {33, 33, 34}, {10}, 33, 10},
      {"more columns than pixels", 4, 2, 6, 1, 1, {0, 0, 0, 0, 0, 4}, {2}, 0, 2},
      {"one region larger than the image", 10, 10, 48, 48, 0, {10}, {10}, 48, 48},
  };
  for (const Layout& l : layouts)
    for (int type = 0; type < 6; type++) {
      SCOPED_TRACE(std::string(l.label) + ", type " + std::to_string(type));
      auto gen = makeOrder(type);
      // The origin (5, 7) differs in x and y, so a swapped or forgotten offset would show in the
      // corners.
      ASSERT_EQ(gen->init(5, 7, l.width, l.height, l.xc, l.yc, l.xymeans), 0);
      gen->generate();
      EXPECT_EQ(gen->cols, int(l.widths.size()));
      EXPECT_EQ(gen->rows, int(l.heights.size()));
      EXPECT_EQ(gen->regionWidth, l.regionWidth);
      EXPECT_EQ(gen->regionHeight, l.regionHeight);
      ASSERT_EQ(gen->count, gen->cols * gen->rows);
      EXPECT_EQ(gen->total, gen->count);
      // The regions are the cells of the layout, each once, whatever the order.
      std::multiset<std::vector<int>> got, expected;
      for (int i = 0; i < gen->count; i++) {
        const ImageRegion& r = gen->regions[i];
        EXPECT_EQ(r.x1, r.x0 + r.width);
        EXPECT_EQ(r.y1, r.y0 + r.height);
        EXPECT_EQ(r.done, 0);
        EXPECT_EQ(r.tag, 0);
        // Columns of width 0 share the same corner and size, so a multiset is needed: a plain set
        // would merge the five equal cells of the six-column layout.
        got.insert({r.x0, r.y0, r.width, r.height});
      }
      // Each step adds the size of the cell just passed and then moves to the next index, so x and
      // y stay at the running corner.
      for (int row = 0, y = 7; row < gen->rows; y += l.heights[size_t(row++)])
        for (int c = 0, x = 5; c < gen->cols; x += l.widths[size_t(c++)])
          expected.insert({x, y, l.widths[size_t(c)], l.heights[size_t(row)]});
      EXPECT_EQ(got, expected);
    }
}

struct Refusal {
  const char* label;
  int width, height, xc, yc, xymeans;
};

TEST(RegionOrders, RefusedLayoutsLeaveNoRegions) {
  // The last row asks for 2000000000 * 2000000000 regions of one pixel, far more than an int count
  // can hold.
  const Refusal refusals[] = {
      {"width 0", 0, 50, 10, 10, 0},         {"negative height", 50, -1, 10, 10, 0},
      {"xymeans 2", 50, 50, 10, 10, 2},      {"xymeans -1", 50, 50, 10, 10, -1},
      {"region width 0", 50, 50, 0, 10, 0},  {"region height -5", 50, 50, 10, -5, 0},
      {"0 columns", 50, 50, 0, 3, 1},        {"-2 rows", 50, 50, 3, -2, 1},
      {"too many regions", 2000000000, 2000000000, 1, 1, 0},
  };
  for (const Refusal& f : refusals) {
    SCOPED_TRACE(f.label);
    TBRegsGen gen;
    ASSERT_EQ(gen.init(0, 0, 64, 64, 32, 32, 0), 0);  // an earlier layout is dropped
    gen.generate();
    EXPECT_EQ(gen.init(0, 0, f.width, f.height, f.xc, f.yc, f.xymeans), -1);
    EXPECT_EQ(gen.count, 0);
    EXPECT_EQ(gen.regions, nullptr);
    // After a refusal these calls still have to work: generate and reset answer 0, and the two
    // that hand out regions answer null.
    EXPECT_EQ(gen.generate(), 0);
    EXPECT_EQ(gen.reset(0), 0);
    EXPECT_EQ(gen.getNext(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(gen.takeNearest(), nullptr);
  }
  TBRegsGen gen;
  // INT32_MAX - 10 + 64 lies 54 beyond the largest int.
  EXPECT_EQ(gen.init(INT32_MAX - 10, 0, 64, 64, 32, 32, 0), -1) << "the right edge would pass the int range";
}

TEST(RegionOrders, NamesAndTypes) {
  const char* names[] = {"Top->Bottom", "Left->Right", "Checker", "Spiral", "Triangulation", "Hilbert curve"};
  for (int type = 0; type < 6; type++) {
    auto gen = makeOrder(type);
    EXPECT_EQ(gen->getType(), type);
    // No pass has been started, so the cursor is still -1.
    EXPECT_EQ(gen->getCursor(), -1);
    char big[20];
    // The buffer is filled with a visible letter, so the zeros found after the name must have been
    // written by getName.
    std::memset(big, 'x', sizeof big);
    EXPECT_EQ(gen->getName(big, sizeof big), 0);
    EXPECT_STREQ(big, names[type]);
    for (size_t i = std::strlen(names[type]); i < sizeof big; i++) EXPECT_EQ(big[i], 0);
    // A buffer the name fills gets no terminator; size 0 writes nothing.
    char small[4];
    std::memset(small, 'x', sizeof small);
    gen->getName(small, 3);
    // For the first order this is \"Topx\": three letters of the name, and a fourth byte that
    // getName must not touch.
    EXPECT_EQ(std::string(small, 4), std::string(names[type], 3) + "x");
    gen->getName(small, 0);
    EXPECT_EQ(small[0], names[type][0]);
    EXPECT_EQ(gen->getName(nullptr, 10), 0);
  }
}

TEST(RegionOrders, FindByTagAndGetRegion) {
  TBRegsGen gen;
  int index = 77;
  EXPECT_EQ(gen.findByTag(0, &index, -1), nullptr);
  EXPECT_EQ(index, 77) << "no regions: the index is left alone";
  EXPECT_EQ(gen.getRegion(0), nullptr);
  ASSERT_EQ(gen.init(0, 0, 40, 10, 10, 10, 0), 0);
  gen.generate();
  gen.regions[1].tag = 5;
  gen.regions[3].tag = 5;
  struct Find {
    int tag, after, index;
  };
  // Tags are 0, 5, 0, 5 and each row is tag, after, expected index. The search starts behind
  // after, so {5, 1} finds 3. A negative after starts at the beginning, and one past the end finds
  // nothing.
  const Find finds[] = {{5, -1, 1}, {5, 1, 3}, {5, 3, -1}, {0, -1, 0}, {0, 0, 2}, {9, -1, -1}, {5, -100, 1}, {5, 99, -1}};
  for (const Find& f : finds) {
    ImageRegion* r = gen.findByTag(f.tag, &index, f.after);
    // With regions present a failed search writes -1, unlike the empty generator above.
    EXPECT_EQ(index, f.index) << "tag " << f.tag << " after " << f.after;
    EXPECT_EQ(r, f.index < 0 ? nullptr : &gen.regions[f.index]);
  }
  // Before a pass getRegion reads the regions, during one the pending list.
  EXPECT_EQ(gen.getRegion(2), &gen.regions[2]);
  EXPECT_EQ(gen.getRegion(4), nullptr);
  EXPECT_EQ(gen.getRegion(-1), nullptr);
  gen.reset(1);
  ImageRegion* first = gen.getNext(nullptr, nullptr, nullptr);
  // The pending list follows the direction of the pass, so index 0 is the region at x = 30 and
  // index 3 the one at x = 0. A region already handed out can still be read by its index.
  EXPECT_EQ(gen.getRegion(0), first);
  EXPECT_EQ(gen.getRegion(0)->x0, 30);
  EXPECT_EQ(gen.getRegion(3)->x0, 0);
  EXPECT_EQ(gen.getRegion(4), nullptr);
  // freeRegions answers -1 the second time and keeps the count.
  EXPECT_EQ(gen.freeRegions(), 0);
  EXPECT_EQ(gen.freeRegions(), -1);
  EXPECT_EQ(gen.count, 4);
}

// Writes its id to the log when destroyed, so the log shows the order of deletion. The log is held
// by reference and must outlive the object.
struct Counted {
  explicit Counted(int id, std::vector<int>& log) : id(id), log(log) {}
  ~Counted() { log.push_back(id); }
  int id;
  std::vector<int>& log;
};

TEST(RegionOrders, ListOfGeneratorsDeletesLastFirst) {
  std::vector<int> log;
  PList<Counted> list(5);
  // The list gets bare pointers, and destroyAll is what deletes the objects. Twelve items go well
  // past the 5 given to the constructor.
  for (int i = 0; i < 12; i++) list.append(new Counted(i, log));
  ASSERT_EQ(list.count(), 12);
  for (int i = 0; i < 12; i++) EXPECT_EQ(list[i]->id, i);
  list.destroyAll();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(log, (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

}  // namespace
}  // namespace TUtils
