// The normalisation cache of BRDFHair3's tables filled from two threads
// without a lock (run under ThreadSanitizer by make tsan, label threads).
#include "shading/materials/brdfhair/HairLobeTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

// Two threads filling one cache store what one thread stores.
TEST(HairLobeTable, CacheFilledByTwoThreadsEqualsOneThread) {
  HairLobeTable one, two;
  one.buildSpecular();
  two.buildSpecular();
  std::vector<std::pair<float, float>> keys;
  for (int i = 0; i < 12; i++) keys.emplace_back(0.05f + 0.08f * i, 0.07f * (i % 10));
  for (const auto& k : keys) one.specularNormalization(k.first, k.second);
  const auto fill = [&](int start) {
    for (size_t i = 0; i < keys.size(); i++) {
      const auto& k = keys[(i + start) % keys.size()];
      two.specularNormalization(k.first, k.second);
    }
  };
  std::thread a(fill, 0), b(fill, 5);
  a.join();
  b.join();
  EXPECT_EQ(std::memcmp(one.cache, two.cache, 2500 * sizeof(float)), 0);
}

}  // namespace
