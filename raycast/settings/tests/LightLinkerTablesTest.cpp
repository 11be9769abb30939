// The light linker's tables: the load rule that picks the bucket count, the
// lookups across rehashes and reuse after clearing. (The lookup3 hash the
// buckets are chosen by is checked against its published values with the
// framework.)
#include "raycast/settings/LightLinkerTables.h"

#include <gtest/gtest.h>

namespace {

using namespace TUtils;

LightInterface* fakeLight(uintptr_t n) { return reinterpret_cast<LightInterface*>(n * 16); }

// Bucket counts while entries are inserted one by one: the check before each
// insertion compares the load of the entries already there with 75 percent.
TEST(LightLinkerTables, RehashAtTheLoadThreshold) {
  struct Step {
    int entriesBefore;
    int bucketsAfter;
  };
  // 9 * 100 / 13 = 69: no rehash for the 10th; 10 * 100 / 13 = 76: the 11th
  // rehashes to 29; 22 * 100 / 29 = 75 stays; 23 * 100 / 29 = 79 goes to 59.
  const Step steps[] = {{0, 13}, {9, 13}, {10, 29}, {22, 29}, {23, 59}, {45, 127}};
  IncludedLightsTable table;
  ShadowExclusionSet set;
  LightTable none(100);
  int inserted = 0;
  for (const Step& s : steps) {
    while (inserted < s.entriesBefore) {
      table.insert(1000 + inserted, none);
      set.insert(fakeLight(1), 1000 + inserted);
      inserted++;
    }
    table.insert(1000 + inserted, none);
    set.insert(fakeLight(1), 1000 + inserted);
    inserted++;
    EXPECT_EQ(table.bucketCount(), s.bucketsAfter) << "insertion " << inserted;
    EXPECT_EQ(set.bucketCount(), s.bucketsAfter) << "insertion " << inserted;
  }
  for (int i = 0; i < inserted; i++) {
    ASSERT_NE(table.find(1000 + i), nullptr) << i;
    EXPECT_EQ(table.find(1000 + i)->key, 1000 + i);
    EXPECT_TRUE(set.contains(fakeLight(1), 1000 + i)) << i;
    EXPECT_FALSE(set.contains(fakeLight(2), 1000 + i)) << i;
  }
  EXPECT_EQ(table.find(999), nullptr);
}

TEST(LightLinkerTables, RepeatedKeysAndPairs) {
  IncludedLightsTable table;
  LightTable first(100);
  first.append(fakeLight(3));
  IncludedLightsTable::Entry* e = table.insert(7, first);
  LightTable other(100);
  other.append(fakeLight(4));
  EXPECT_EQ(table.insert(7, other), e);  // the existing entry, its value kept
  ASSERT_EQ(e->lights.count(), 1);
  EXPECT_EQ(e->lights[0], fakeLight(3));
  EXPECT_EQ(table.entryCount(), 1);

  // A pair already in the set still runs the load check, but adds nothing.
  ShadowExclusionSet set;
  for (int i = 0; i < 10; i++) set.insert(fakeLight(1), i);
  EXPECT_EQ(set.bucketCount(), 13);
  set.insert(fakeLight(1), 3);
  EXPECT_EQ(set.entryCount(), 10);
  EXPECT_EQ(set.bucketCount(), 29);
  EXPECT_TRUE(set.contains(fakeLight(1), 3));
}

TEST(LightLinkerTables, ManyEntriesThenClearAndReuse) {
  IncludedLightsTable table;
  LightTable some(100);
  some.append(fakeLight(9));
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    const int n = round == 1 ? 500 : 5000;  // the pool grows only when a round needs more
    for (int i = 0; i < n; i++) table.insert(i * 37 - 90000, some);
    EXPECT_EQ(table.entryCount(), n);
    const int s = table.bucketCount();
    bool prime = false;
    for (int k = 0; k < linkerBucketPrimeCount; k++) prime = prime || int(linkerBucketPrimes[k]) == s;
    EXPECT_TRUE(prime) << s;
    EXPECT_LE(int64_t(n - 1) * 100 / s, 75);
    for (int i = 0; i < n; i++) {
      IncludedLightsTable::Entry* e = table.find(i * 37 - 90000);
      ASSERT_NE(e, nullptr) << i;
      ASSERT_EQ(e->lights.count(), 1);
      EXPECT_EQ(e->lights[0], fakeLight(9));
    }
    table.clear();
    EXPECT_EQ(table.entryCount(), 0);
    EXPECT_EQ(table.bucketCount(), 13);
    EXPECT_EQ(table.find(-90000), nullptr);
  }
}

}  // namespace
