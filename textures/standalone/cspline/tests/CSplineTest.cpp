// CSpline linked in: two keys make a line and invert to it; keys 0, 1, 1
// flatten into the repeated value; clamped ends; the open end's straight
// extensions; flat-outside inverses; a spline without keys; closed splines
// at negative parameters wrap; tangents of every kind against their
// differences written out; on 1000 random monotone key sets the curve never
// leaves its two keys' range between them (the Fritsch-Carlson property)
// and findParameter inverts eval to 1e-5; lent keys are never freed;
// inserting and deleting keys keeps the others and rebuilds like a fresh set.
#include "textures/standalone/cspline/CSpline.h"
#include "textures/standalone/cspline/tests/SplineKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace TUtils;
using TUtils::Testing::fill;

namespace {

// Each row builds a fresh spline and reads it at one parameter. The open rows follow the end
// slope: keys 0, 1 have their last key at parameter 1 and slope 1, so x = 3 gives 1 + (3 - 1) * 1
// = 3, and x = -2 gives 0 - 2 = -2. With one key the value stays 0.3 however far out.
TEST(CSpline, TheCasesOfTheKeys) {
  struct Case {
    const char* label;
    int flags;
    std::vector<float> keys;
    float x, value;
  };
  // The clamped rows have three keys, at parameters 0 to 2, so x = 8 lies past the end and gives
  // the last value, 0.4.
  const int mono = CSpline::monotone, clamp = CSpline::monotone | CSpline::clamped;
  const Case cases[] = {
      {"two keys: a line", mono, {0, 1}, 0.5f, 0.5f},
      {"two keys, a quarter", mono, {0, 1}, 0.25f, 0.25f},
      {"0, 1, 1 flattens into the repeat", mono, {0, 1, 1}, 1.5f, 1},
      {"0, 1, 1 at the repeat's start", mono, {0, 1, 1}, 1, 1},
      {"clamped at -3", clamp, {0.2f, 0.7f, 0.4f}, -3, 0.2f},
      {"clamped at n + 5", clamp, {0.2f, 0.7f, 0.4f}, 8, 0.4f},
      {"open at 3: the end's extension", 0, {0, 1}, 3, 3},
      {"open at -2: the first slope", 0, {0, 1}, -2, -2},
      {"one key: a constant", mono, {0.3f}, 0.7f, 0.3f},
      {"one key, far out", 0, {0.3f}, 5, 0.3f},
      {"no key", mono, {}, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CSpline s(c.flags);
    fill(s, c.keys);
    EXPECT_NEAR(s.eval(c.x), c.value, 1e-6f);
  }
}

// An inner tangent comes from the two neighbouring differences. For keys 1, 3, 2 they are 2 and -1
// at key 1, mean 0.5; an open end has just one, 3 - 1 = 2 at the start. The monotone rows take the
// smaller in magnitude, or 0 when the signs differ or one side is flat: keys 0, 1, 4 give 1 and 3,
// so 1.
TEST(CSpline, Tangents) {
  struct Case {
    const char* label;
    int flags;
    std::vector<float> keys;
    int i;
    float tangent;
  };
  // Closed, key 0 has the last key as its left neighbour: keys 0, 1, 3 give 0 - 3 = -3 and 1 - 0 =
  // 1, and the opposite signs make the monotone tangent 0.
  const int mono = CSpline::monotone, closedMono = CSpline::monotone | CSpline::closed;
  const Case cases[] = {
      {"one key", 0, {4}, 0, 1},
      {"open start", 0, {1, 3, 2}, 0, 2},
      {"open end", mono, {1, 3, 2}, 2, -1},
      {"open middle: the mean", 0, {1, 3, 2}, 1, 0.5f},
      {"closed first: wraps to the last", CSpline::closed, {1, 3, 2}, 0, 0.5f},
      {"monotone, both rising: the smaller", mono, {0, 1, 4}, 1, 1},
      {"monotone, both falling: the smaller magnitude", mono, {4, 1, 0}, 1, -1},
      {"monotone, a peak: 0", mono, {0, 2, 1}, 1, 0},
      {"monotone, a flat right: 0", mono, {0, 1, 1}, 1, 0},
      {"monotone closed, wrapping", closedMono, {0, 1, 3}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CSpline s(c.flags);
    fill(s, c.keys);
    EXPECT_FLOAT_EQ(s.getTangent(c.i), c.tangent);
  }
}

// Values beyond the end keys need a rule of their own. Without flatOutside the answer runs on
// along the end tangent: keys 0, 1, 3 end at parameter 2 with slope 2, so y = 5 gives 2 + (5 - 3)
// / 2 = 3. A flat end has no slope to divide by and answers the end itself. With flatOutside the
// answer lies 0.001 outside the end, whatever the distance.
TEST(CSpline, Inverses) {
  struct Case {
    const char* label;
    int flags;
    std::vector<float> keys;
    float y, parameter, tolerance;
  };
  const int mono = CSpline::monotone, flat = CSpline::monotone | CSpline::flatOutside;
  const Case cases[] = {
      {"two keys: a quarter", mono, {0, 1}, 0.25f, 0.25f, 1e-5f},
      {"flat outside, before", flat, {0, 1, 3}, -5, -0.001f, 0},
      {"flat outside, past", flat, {0, 1, 3}, 7, 2.001f, 0},
      {"flat outside, falling, past", flat, {3, 1, 0}, -1, 2.001f, 0},
      {"along the first tangent", mono, {0, 1, 3}, -2, -2, 1e-6f},
      {"along the last tangent", mono, {0, 1, 3}, 5, 3, 1e-6f},
      {"a flat end answers the end", mono, {0, 0, 1}, -1, 0, 0},
      {"one key, below", mono, {2}, 1, -0.001f, 0},
      {"one key, above", mono, {2}, 3, 0.001f, 0},
      {"one key, on it", mono, {2}, 2, 0, 0},
      {"no key", mono, {}, 0.3f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CSpline s(c.flags);
    fill(s, c.keys);
    // A tolerance of 0 demands the exact float, which the rows with a fixed answer can meet; the
    // computed ones get a little room.
    EXPECT_NEAR(s.findParameter(c.y), c.parameter, c.tolerance);
  }
}

// A closed spline repeats with period n, negative parameters included.
TEST(CSpline, ClosedWrapsAnyParameter) {
  // Four keys make the period 4, so the shifts below are one and three periods down and two up.
  CSpline s(CSpline::closed);
  fill(s, {0.1f, 0.9f, 0.4f, 0.6f});
  for (float x : {0.0f, 0.3f, 1.7f, 3.9f}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(s.eval(x - 4), s.eval(x), 1e-5f);
    EXPECT_NEAR(s.eval(x - 12), s.eval(x), 1e-5f);
    EXPECT_NEAR(s.eval(x + 8), s.eval(x), 1e-5f);
  }
  // The last segment comes back to the first key.
  EXPECT_NEAR(s.eval(3.99999f), 0.1f, 1e-4f);
  // In a float, 4 - 1e-7 rounds to 4, so adding the period can land on the period itself instead
  // of below it; the value must still be the first key's.
  EXPECT_NEAR(s.eval(-1e-7f), s.eval(0), 1e-5f);
}

TEST(CSpline, MonotoneKeysKeepTheirRangeAndInvert) {
  // The seed is fixed, so a set named in a failure message comes back on the next run.
  std::mt19937 rng(120);
  std::uniform_real_distribution<float> step(0, 1), at(0, 1);
  std::uniform_int_distribution<int> count(2, 12);
  for (int set = 0; set < 1000; set++) {
    const int n = count(rng);
    std::vector<float> keys(static_cast<size_t>(n));
    float v = step(rng) - 0.5f;
    const bool falling = set % 2;
    // The step is added after the key is stored, so the first key lies in [-0.5, 0.5) and the last
    // step goes unused. d is never negative, which makes a set rise or fall throughout.
    for (float& k : keys) {
      k = v;
      // Some steps flat, some tiny, some large.
      const float d = set % 5 == 0 && step(rng) < 0.3f ? 0 : step(rng) * step(rng) * 3;
      v += falling ? -d : d;
    }
    // clamped and flatOutside work together here: a y that rounding puts just beyond an end key
    // inverts to a parameter slightly outside, where eval holds the end key's value.
    CSpline s(CSpline::monotone | CSpline::clamped | CSpline::flatOutside);
    fill(s, keys);
    for (int i = 0; i + 1 < n; i++) {
      const float lo = std::min(keys[size_t(i)], keys[size_t(i + 1)]), hi = std::max(keys[size_t(i)], keys[size_t(i + 1)]);
      float prev = keys[size_t(i)];
      // k = 20 lands on the next knot, so the join between two segments is checked as well.
      for (int k = 1; k <= 20; k++) {
        const float y = s.eval(float(i) + float(k) / 20);
        // The slack is absolute for small values and grows with larger ones: hi = 6 allows 6e-5.
        const float slack = 1e-5f * std::max(1.0f, std::fabs(hi));
        ASSERT_TRUE(y >= lo - slack && y <= hi + slack) << "set " << set << " segment " << i << " at " << k;
        ASSERT_TRUE(falling ? y <= prev + slack : y >= prev - slack) << "set " << set << " not monotone";
        prev = y;
      }
    }
    // The inverse where the curve strictly rises or falls.
    for (int k = 0; k < 5; k++) {
      const float x = at(rng) * float(n - 1), y = s.eval(x);
      const float back = s.findParameter(y);
      // Values are compared, not parameters: on a flat stretch many parameters share one y, and
      // back may differ from x there.
      ASSERT_NEAR(s.eval(back), y, 1e-5f * std::max(1.0f, std::fabs(y))) << "set " << set << " x " << x;
    }
  }
}

// Lent keys (a negative capacity) are the lender's: setCount and the
// destructor leave them alone (the sanitizer would see a bad free).
TEST(CSpline, LentKeysAreNeverFreed) {
  CSpline::Key lent[2] = {{0, 0, 0, 1}, {0, 0, 0, 2}};
  {
    CSpline s;
    s.keys = lent, s.count = 2, s.capacity = -1;
    // The coefficients are written into the lent array itself; values 1 and 2 make a line, 1.5 at
    // its middle.
    s.computeCoefficients();
    EXPECT_NEAR(s.eval(0.5f), 1.5f, 1e-6f);
  }
  EXPECT_EQ(lent[1].D, 2);
  CSpline s;
  s.keys = lent, s.count = 2, s.capacity = -1;
  // Asking for three keys replaces the lent array with one of the spline's own, so the capacity
  // turns positive; setCount(0) then frees that one.
  s.setCount(3);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.capacity, 3);
  s.setCount(0);
  EXPECT_EQ(s.keys, nullptr);
}

// One table serves both calls, chosen by `insert`; deletion has no use for `value`. A refused row
// expects its keys unchanged.
TEST(CSpline, InsertingAndDeletingKeys) {
  struct Case {
    const char* label;
    std::vector<float> keys;
    bool insert;
    int index;
    float value;
    bool done;
    std::vector<float> after;
  };
  const Case cases[] = {
      {"at the front", {1, 2}, true, 0, 0.5f, true, {0.5f, 1, 2}},
      {"in the middle", {1, 3}, true, 1, 2, true, {1, 2, 3}},
      {"at the end", {1, 2}, true, 2, 5, true, {1, 2, 5}},
      {"past the end is refused", {1, 2}, true, 3, 5, false, {1, 2}},
      {"into no keys", {}, true, 0, 4, true, {4}},
      {"beyond eight keys the array grows", {0, 1, 2, 3, 4, 5, 6, 7}, true, 8, 8, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"the first deleted", {1, 2, 3}, false, 0, 0, true, {2, 3}},
      {"the last deleted", {1, 2, 3}, false, 2, 0, true, {1, 2}},
      {"an index outside is refused", {1, 2}, false, -1, 0, false, {1, 2}},
      {"down to one key", {1, 2}, false, 1, 0, true, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CSpline s(CSpline::monotone);
    fill(s, c.keys);
    EXPECT_EQ(c.insert ? s.insertKey(c.index, c.value, true) : s.deleteKey(c.index, true), c.done);
    ASSERT_EQ(s.count, int(c.after.size()));
    // Growth leaves spare room: a ninth key in a full array of eight takes the capacity to 16.
    EXPECT_GE(s.capacity, s.count);
    // The expected keys built from scratch are the reference. The same values through the same
    // computation give the same floats, so the coefficients are compared exactly.
    CSpline fresh(CSpline::monotone);
    fill(fresh, c.after);
    for (int i = 0; i < s.count; i++) {
      EXPECT_EQ(s.keys[i].D, c.after[size_t(i)]);
      EXPECT_EQ(s.keys[i].A, fresh.keys[i].A);
      EXPECT_EQ(s.keys[i].B, fresh.keys[i].B);
      EXPECT_EQ(s.keys[i].C, fresh.keys[i].C);
    }
  }
  CSpline::Key lent[2] = {{0, 0, 0, 1}, {0, 0, 0, 2}};
  CSpline s;
  s.keys = lent, s.count = 2, s.capacity = -1;
  EXPECT_FALSE(s.insertKey(1, 3, false));  // lent keys cannot grow
  s.keys = nullptr, s.count = 0, s.capacity = 0;
}

}  // namespace
