// Render threads taking regions at once (run under ThreadSanitizer with the
// `threads` label): each region, and so each pixel, is handed out exactly
// once, while splits and nearest-region requests happen under way.
#include "raycast/regions/HilbertRegsGen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace TUtils {
namespace {

// Asks for the nearest region on every other call of the thread that passes a non-null first argument.
class AlternatingObserver : public RegionObserver {
public:
  int wantsNearest(void* a, void* b, void* c) override { return a && (++calls % 2) == 0; }
  void getPosition(int* x, int* y) override {
    *x = 300;
    *y = 200;
  }
  int calls = 0;  // only touched under the generator's lock
};

TEST(RegionThreads, EightThreadsTakeEachRegionOnce) {
  constexpr int width = 640, height = 480, threads = 8;
  HilbertRegsGen gen;
  ASSERT_EQ(gen.init(0, 0, width, height, 32, 32, 0), 0);
  gen.generate();
  AlternatingObserver observer;
  gen.observer = &observer;
  gen.splitThreshold = 40;
  for (int pass = 0; pass < 3; pass++) {
    gen.reset(pass % 2);
    std::vector<std::vector<ImageRegion>> taken(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
      pool.emplace_back([&, t] {
        ready++;
        while (ready.load() < threads) std::this_thread::yield();
        int token = t;
        while (ImageRegion* r = gen.getNext(t % 2 ? &token : nullptr, nullptr, nullptr)) taken[size_t(t)].push_back(*r);
      });
    for (std::thread& th : pool) th.join();
    std::vector<int> cover(size_t(width) * height, 0);
    size_t count = 0;
    for (const auto& list : taken)
      for (const ImageRegion& r : list) {
        count++;
        for (int y = r.y0; y < r.y1; y++)
          for (int x = r.x0; x < r.x1; x++) cover[size_t(y) * width + size_t(x)]++;
      }
    int wrong = 0;
    for (int c : cover) wrong += c != 1;
    EXPECT_EQ(wrong, 0) << "pass " << pass;
    EXPECT_EQ(int(count), gen.total) << "pass " << pass;
    EXPECT_GT(gen.total, gen.count) << "the pass split its last regions";
  }
}

}  // namespace
}  // namespace TUtils
