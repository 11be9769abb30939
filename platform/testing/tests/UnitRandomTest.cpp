// UnitRandom draws what std::uniform_real_distribution(0, 1) draws from the
// same engine, bit for bit, so that a test moved onto it sees the numbers it
// saw before; and every number lies in [0, 1), also for the engine values
// that round to 1.
#include "platform/testing/UnitRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

template <class T>
int64_t differingDraws(uint64_t seed, int n) {
  std::mt19937_64 a(seed), b(seed);
  std::uniform_real_distribution<T> reference(T(0), T(1));
  TUtils::UnitRandom<T> unit;
  int64_t differing = 0;
  for (int i = 0; i < n; i++) differing += reference(a) != unit(b);
  return differing;
}

TEST(UnitRandom, DrawsTheStandardDistributionsNumbers) {
  for (uint64_t seed : {3u, 5u, 11u, 17u}) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(differingDraws<float>(seed, 200000), 0);
    EXPECT_EQ(differingDraws<double>(seed, 200000), 0);
  }
}

// An engine whose every value is the largest: as a float and as a double
// it rounds to 2^64, one past the range.
struct TopEngine {
  using result_type = uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
  result_type operator()() { return max(); }
};

TEST(UnitRandom, TheLargestEngineValueStaysBelowOne) {
  TopEngine top;
  EXPECT_EQ(TUtils::UnitRandom<float>()(top), std::nextafter(1.0f, 0.0f));
  EXPECT_EQ(TUtils::UnitRandom<double>()(top), std::nextafter(1.0, 0.0));
}

}  // namespace
