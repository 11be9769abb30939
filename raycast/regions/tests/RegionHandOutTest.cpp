// Handing regions out: the order of a pass, the split near its end, the
// observer's nearest region, and the rule that every pixel of the image is
// handed out exactly once per pass whatever the settings.
#include "raycast/regions/TBRegsGen.h"
#include "raycast/regions/TriangleRegsGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TUtils {
namespace {

// One handed-out region, with the generator's total as it stood just after that request, so a
// split shows up as a jump in the total.
struct Taken {
  int x0, y0, width, height, total;
};

// Drains the pass until getNext answers null. The values are copied at once, since total changes
// as the pass goes on.
std::vector<Taken> takeAll(RegsGen& gen) {
  std::vector<Taken> out;
  while (ImageRegion* r = gen.getNext(nullptr, nullptr, nullptr)) out.push_back({r->x0, r->y0, r->width, r->height, gen.total});
  return out;
}

// The lists are compared as text, so a mismatch prints both sequences in readable form, one region
// per line.
std::string show(const std::vector<Taken>& list) {
  std::string s;
  for (const Taken& t : list)
    s += std::to_string(t.x0) + "," + std::to_string(t.y0) + " " + std::to_string(t.width) + "x" +
         std::to_string(t.height) + " (" + std::to_string(t.total) + ")\n";
  return s;
}

// A layout with the regions a pass must give. The size serves as both width and height of a
// region, and cursor is what getCursor must answer once the pass is over.
struct SplitTrace {
  const char* label;
  int width, height, size, threshold, reverse;
  std::vector<Taken> expected;
  int cursor;
};

TEST(RegionHandOut, SplitNearTheEndOfAPass) {
  // In the first trace two of the 4 regions go out whole. The 2 left are fewer than the threshold
  // of 3, so each becomes four: 2 + 8 = 10. After six of those, 2 are left again and split: 8 + 8
  // = 16. The 8-pixel regions are not split further. In the third trace 3 is below 9 at the first
  // request, so all three regions split into 12, even the 14-wide one, because the first is 17
  // wide.
  const SplitTrace traces[] = {
      {"64x64 in 32-pixel regions, threshold 3",
       64, 64, 32, 3, 0,
       {{0, 0, 32, 32, 4},    {32, 0, 32, 32, 4},   {0, 32, 16, 16, 10},  {16, 32, 16, 16, 10}, {0, 48, 16, 16, 10},
        {16, 48, 16, 16, 10}, {32, 32, 16, 16, 10}, {48, 32, 16, 16, 10}, {32, 48, 8, 8, 16},   {40, 48, 8, 8, 16},
        {32, 56, 8, 8, 16},   {40, 56, 8, 8, 16},   {48, 48, 8, 8, 16},   {56, 48, 8, 8, 16},   {48, 56, 8, 8, 16},
        {56, 56, 8, 8, 16}},
       0},
      {"the same reversed",
       64, 64, 32, 3, 1,
       {{32, 32, 32, 32, 4}, {0, 32, 32, 32, 4},   {32, 0, 16, 16, 10}, {48, 0, 16, 16, 10}, {32, 16, 16, 16, 10},
        {48, 16, 16, 16, 10}, {0, 0, 16, 16, 10},  {16, 0, 16, 16, 10}, {0, 16, 8, 8, 16},   {8, 16, 8, 8, 16},
        {0, 24, 8, 8, 16},   {8, 24, 8, 8, 16},    {16, 16, 8, 8, 16},  {24, 16, 8, 8, 16},  {16, 24, 8, 8, 16},
        {24, 24, 8, 8, 16}},
       3},
      {"17, 17 and 14 wide: the first region decides, once",
       48, 17, 17, 9, 0,
       {{0, 0, 8, 8, 12},  {8, 0, 9, 8, 12},  {0, 8, 8, 9, 12},  {8, 8, 9, 9, 12},
        {17, 0, 8, 8, 12}, {25, 0, 9, 8, 12}, {17, 8, 8, 9, 12}, {25, 8, 9, 9, 12},
        {34, 0, 7, 8, 12}, {41, 0, 7, 8, 12}, {34, 8, 7, 9, 12}, {41, 8, 7, 9, 12}},
       0},
  };
  for (const SplitTrace& t : traces) {
    SCOPED_TRACE(t.label);
    TBRegsGen gen;
    ASSERT_EQ(gen.init(0, 0, t.width, t.height, t.size, t.size, 0), 0);
    gen.generate();
    gen.splitThreshold = uint16_t(t.threshold);
    gen.reset(t.reverse);
    EXPECT_EQ(show(takeAll(gen)), show(t.expected));
    EXPECT_EQ(gen.getCursor(), t.cursor);
    EXPECT_EQ(gen.remaining, 0);
    EXPECT_EQ(gen.getNext(nullptr, nullptr, nullptr), nullptr) << "the pass stays over";

    // A new pass starts from the generated regions.
    gen.reset(0);
    // Both counters must be back at the generated number, for example 4 after a pass that ended
    // with a total of 16.
    EXPECT_EQ(gen.total, gen.count);
    EXPECT_EQ(gen.remaining, gen.count);
    for (int i = 0; i < gen.count; i++) EXPECT_EQ(gen.regions[i].done, 0);
    ImageRegion* first = gen.getNext(nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x0, 0);
    // With threshold 9 and 3 regions the first request already splits, and 17 / 2 gives 8. With
    // threshold 3 and 4 regions the first one stays 32 wide.
    EXPECT_EQ(first->width, t.threshold > gen.count && t.size >= 16 ? t.size / 2 : t.size);
  }
}

// Answers a fixed position, asks for the nearest region while its switch is nonzero, and records
// the three pointers of every request.
class TestObserver : public RegionObserver {
public:
  int wantsNearest(void* a, void* b, void* c) override {
    calls.push_back({a, b, c});
    return nearest;
  }
  void getPosition(int* px, int* py) override {
    *px = x;
    *py = y;
  }
  int x = 0, y = 0, nearest = 1;
  std::vector<std::vector<void*>> calls;
};

TEST(RegionHandOut, NearestToTheObserver) {
  TBRegsGen gen;
  ASSERT_EQ(gen.init(0, 0, 64, 64, 32, 32, 0), 0);
  gen.generate();
  TestObserver observer;
  observer.x = observer.y = 40;
  gen.observer = &observer;
  gen.reset(0);
  int a, b, c;
  // From (40, 40) the corner regions at (32, 0) and (0, 32) are equally far; (32, 0) is generated
  // first and so goes first.
  const int expected[][2] = {{32, 32}, {32, 0}, {0, 32}, {0, 0}};  // the tie goes to the first in list order
  for (const auto& e : expected) {
    ImageRegion* r = gen.getNext(&a, &b, &c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->x0, e[0]);
    EXPECT_EQ(r->y0, e[1]);
    EXPECT_EQ(r->x1 - r->x0, 32);
  }
  EXPECT_EQ(gen.getNext(&a, &b, &c), nullptr);
  // Four regions and the request that finds nothing make five: the observer is asked even when the
  // pass is over.
  ASSERT_EQ(observer.calls.size(), 5u);
  for (const auto& call : observer.calls) EXPECT_EQ(call, (std::vector<void*>{&a, &b, &c}));

  // An observer that does not ask leaves the plain order.
  observer.nearest = 0;
  gen.reset(0);
  EXPECT_EQ(gen.getNext(nullptr, nullptr, nullptr)->x0, 0);
  // takeNearest without an observer measures from (0, 0).
  gen.observer = nullptr;
  gen.reset(1);
  // The plain reversed order would begin with (32, 32), so an x0 of 0 shows that the distance
  // decided.
  EXPECT_EQ(gen.takeNearest()->x0, 0);
}

// Hands out a whole pass and checks that the regions tile the image, each
// pixel once, and that the count matches the pass's total. Pointers handed
// out early are read again at the end: a split must not have freed them.
void checkPass(RegsGen& gen, int width, int height) {
  // One counter per pixel, indexed from (0, 0), so the layout must start at the image corner.
  std::vector<int> cover(size_t(width) * size_t(height), 0);
  std::vector<std::pair<ImageRegion*, ImageRegion>> taken;
  while (ImageRegion* r = gen.getNext(nullptr, nullptr, nullptr)) {
    // The copy keeps the values as they were at hand-out, to be compared with what the pointer
    // shows after the pass.
    taken.push_back({r, *r});
    for (int y = r->y0; y < r->y1; y++)
      for (int x = r->x0; x < r->x1; x++) cover[size_t(y) * size_t(width) + size_t(x)]++;
    // ASSERT_LE leaves the function, so a pass that never answers null fails here instead of
    // looping forever.
    ASSERT_LE(taken.size(), size_t(width) * size_t(height) + size_t(gen.total)) << "the pass does not end";
  }
  // Threads that ask again after the end must not start the image over.
  for (int again = 0; again < 3; again++) ASSERT_EQ(gen.getNext(nullptr, nullptr, nullptr), nullptr) << "after the end";
  for (size_t i = 0; i < cover.size(); i++) ASSERT_EQ(cover[i], 1) << "pixel " << i % size_t(width) << "," << i / size_t(width);
  EXPECT_EQ(int(taken.size()), gen.total);
  for (const auto& t : taken) {
    EXPECT_EQ(t.first->x0, t.second.x0);
    EXPECT_EQ(t.first->y1, t.second.y1);
  }
}

// Settings for whole passes. The point (px, py) matters only when observed is true; otherwise no
// observer is attached.
struct Pass {
  const char* label;
  int width, height, size, threshold, reverse;
  bool observed;
  int px, py;
};

TEST(RegionHandOut, EveryPixelOncePerPass) {
  // The far points need distances in a type wider than int: 100000 squared is 10000000000, beyond
  // 2147483647, and so is the difference between a positive coordinate and -2147483647. The
  // threshold 65535 is the largest a uint16_t holds, which keeps every request of that row below
  // it.
  const Pass passes[] = {
      {"no splitting", 100, 70, 32, 0, 0, false, 0, 0},
      {"threshold 1: nothing left to split at the end", 64, 64, 64, 1, 0, false, 0, 0},
      {"threshold 1 with one region", 64, 64, 32, 1, 1, false, 0, 0},
      {"splits all the way down", 128, 96, 64, 65535, 0, false, 0, 0},
      {"uneven regions split", 101, 37, 33, 20, 1, false, 0, 0},
      {"nearest to a near point", 96, 96, 32, 4, 0, true, 40, 40},
      {"nearest to a point 100000 pixels away", 96, 96, 32, 0, 0, true, 100000, 100000},
      {"nearest to a point at the end of the int range", 96, 96, 16, 9, 0, true, 2147483647, -2147483647},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.label);
    TriangleRegsGen gen;
    ASSERT_EQ(gen.init(0, 0, p.width, p.height, p.size, p.size, 0), 0);
    gen.generate();
    gen.splitThreshold = uint16_t(p.threshold);
    TestObserver observer;
    observer.x = p.px;
    observer.y = p.py;
    if (p.observed) gen.observer = &observer;
    // The second pass runs on the same generator, so it also shows that reset undoes the splits of
    // the first.
    for (int pass = 0; pass < 2; pass++) {
      gen.reset(p.reverse);
      checkPass(gen, p.width, p.height);
    }
  }
}

TEST(RegionHandOut, NothingToHandOut) {
  TBRegsGen gen;
  EXPECT_EQ(gen.getNext(nullptr, nullptr, nullptr), nullptr) << "before any layout";
  // A refused layout leaves the generator usable: generate, reset and getNext must all cope with
  // having no regions.
  EXPECT_EQ(gen.init(0, 0, 0, 64, 32, 32, 0), -1);
  gen.generate();
  gen.reset(0);
  EXPECT_EQ(gen.getNext(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(gen.getCursor(), 0);
  gen.reset(1);
  // A reversed pass starts at the last index, count - 1, which is -1 for an empty list.
  EXPECT_EQ(gen.getCursor(), -1);
}

}  // namespace
}  // namespace TUtils
