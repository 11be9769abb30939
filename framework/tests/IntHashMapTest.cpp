/*
 * Checks chained hash maps from integer, pointer and text keys to untyped pointers. The number of
 * entries drives the number of buckets: passing the grow limit or falling below the shrink limit
 * moves the existing nodes into another bucket array, so node pointers survive a rehash. The tests
 * first pin the bucket counts, hashes and limits, then work at those limits, and then compare a
 * long random run with std::unordered_map. Text keys run through the same steps, with the map
 * owning a copy of each.
 */
#include "framework/IntHashMap.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

using TUtils::IntHashMap;
using TUtils::PointerHashMap;

namespace {

// Turns a number into a pointer that is only compared, never followed. Tag 0 would equal null, so
// the tests use nonzero tags.
void* tag(intptr_t v) { return reinterpret_cast<void*>(v); }

}  // namespace

// The next count is the first table entry that is not below n: 17 stays 17 and 18 goes to 53.
// Beyond the last entry, that entry is the answer.
TEST(IntHashMap, BucketCountsAndHash) {
  const struct {
    uint64_t n, expected;
  } cases[] = {{0, 17}, {17, 17}, {18, 53}, {53, 53}, {54, 97}, {4294967291u, 4294967291u}, {4294967292u, 4294967291u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(IntHashMap::nextBucketCount(c.n), c.expected);
  }
  // The key is widened with its sign to 64 bits before the multiplication. A 32-bit product would
  // lose the upper half and give 0x61C8864F.
  EXPECT_EQ(IntHashMap::hashOf(-1), 0xFFFFFFFF61C8864Full);
  EXPECT_EQ(IntHashMap::hashOf(1), 2654435761u);
  int x = 0;
  EXPECT_EQ(PointerHashMap::hashOf(&x), uint64_t(reinterpret_cast<uintptr_t>(&x)));

  IntHashMap map(17);
  // Both limits match 20 and 85 percent of the buckets, rounded down: 3.4 and 14.45 for 17
  // buckets, 10.6 and 45.05 for 53.
  EXPECT_EQ(map.getShrinkAt(), 3u);
  EXPECT_EQ(map.getGrowAt(), 14u);
  map.insertOrAssign(-1, tag(7));
  ASSERT_NE(map.find(-1), nullptr);
  EXPECT_EQ(map.find(-1)->value, tag(7));
  EXPECT_EQ(map.find(-1)->hash, 0xFFFFFFFF61C8864Full);
}

TEST(IntHashMap, GrowthKeepsNodesAndKeys) {
  IntHashMap map(17);
  map.insertOrAssign(0, tag(100));
  IntHashMap::Node* first = map.find(0);
  // The hash is a multiple of the key, so multiples of 17 all fall into bucket 0. These 13 bring
  // the count to 14, which reaches the grow limit without passing it.
  for (int k = 1; k < 14; ++k) map.insertOrAssign(k * 17, tag(100 + k));  // all in one chain
  EXPECT_EQ(map.getBucketCount(), 17u);
  map.insertOrAssign(14 * 17, tag(114));  // the 15th
  EXPECT_EQ(map.getBucketCount(), 53u);
  EXPECT_EQ(map.getGrowAt(), 45u);
  EXPECT_EQ(map.getShrinkAt(), 10u);
  EXPECT_EQ(map.getCount(), 15u);
  EXPECT_EQ(map.find(0), first);  // moved, not copied
  for (int k = 0; k < 15; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(map.find(k * 17), nullptr);
    EXPECT_EQ(map.find(k * 17)->value, tag(100 + k));
  }
  map.insertOrAssign(3 * 17, tag(5));
  EXPECT_EQ(map.getCount(), 15u);
  EXPECT_EQ(map.find(3 * 17)->value, tag(5));
  // Adds 31 keys to reach 46, one above the limit of 45.
  for (int k = 15; k < 46; ++k) map.insertOrAssign(k * 17, tag(k));
  EXPECT_EQ(map.getBucketCount(), 97u);
}

TEST(IntHashMap, EraseClearAndRehashRules) {
  IntHashMap map(17);
  for (int k = 0; k < 15; ++k) map.insertOrAssign(k, tag(k + 1));
  ASSERT_EQ(map.getBucketCount(), 53u);
  // Leaving 9 (below 10) targets 53 buckets again: nothing changes; leaving 8 shrinks.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(map.erase(k), std::make_pair(true, tag(k + 1)));
  EXPECT_EQ(map.getCount(), 9u);
  EXPECT_EQ(map.getBucketCount(), 53u);
  map.erase(6);
  EXPECT_EQ(map.getBucketCount(), 17u);
  EXPECT_EQ(map.getCount(), 8u);
  EXPECT_EQ(map.erase(99), std::make_pair(false, static_cast<void*>(nullptr)));
  EXPECT_EQ(map.getCount(), 8u);
  for (int k = 7; k < 15; ++k) EXPECT_EQ(map.find(k)->value, tag(k + 1));

  // Both calls resolve to the bucket count already in use, so the entries stay.
  map.rehash(17);
  map.rehash(5);  // nextBucketCount(5) = 17
  EXPECT_EQ(map.getBucketCount(), 17u);
  EXPECT_EQ(map.getCount(), 8u);

  map.clear();
  EXPECT_EQ(map.getCount(), 0u);
  EXPECT_EQ(map.getBucketCount(), 17u);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(map.find(k), nullptr);

  // An empty map is below the shrink limit of 3, but 17 is the smallest bucket count and stays.
  IntHashMap single(17);
  single.insertOrAssign(4, tag(1));
  EXPECT_TRUE(single.erase(4).first);
  EXPECT_EQ(single.getCount(), 0u);
  EXPECT_EQ(single.getBucketCount(), 17u);

  IntHashMap big(1000);
  EXPECT_EQ(big.getBucketCount(), 1543u);
  big.insertOrAssign(1, tag(1));
  big.reset(1000);  // same count: nothing
  EXPECT_EQ(big.getCount(), 1u);
  // Unlike a rehash, a reset to another bucket count drops the entries.
  big.reset(17);
  EXPECT_EQ(big.getCount(), 0u);
  EXPECT_EQ(big.getBucketCount(), 17u);
}

// The fixed seed makes a failure repeatable. A million steps over 6001 keys hit the same keys
// again and again, with five inserts to three erases and two lookups on average.
TEST(IntHashMap, AgreesWithUnorderedMap) {
  IntHashMap map(17);
  std::unordered_map<int32_t, void*> reference;
  std::mt19937 random(98);
  std::uniform_int_distribution<int32_t> keys(-3000, 3000);
  std::uniform_int_distribution<int> op(0, 9);
  for (int i = 0; i < 1000000; ++i) {
    const int32_t key = keys(random);
    const int o = op(random);
    if (o < 5) {
      // The step number makes each value unique and non-null, so a stale value can't pass for the
      // current one.
      map.insertOrAssign(key, tag(i + 1));
      reference[key] = tag(i + 1);
    } else if (o < 8) {
      const auto removed = map.erase(key);
      const auto it = reference.find(key);
      ASSERT_EQ(removed.first, it != reference.end()) << i;
      if (it != reference.end()) {
        ASSERT_EQ(removed.second, it->second) << i;
        reference.erase(it);
      }
    } else {
      const IntHashMap::Node* node = map.find(key);
      const auto it = reference.find(key);
      ASSERT_EQ(node != nullptr, it != reference.end()) << i;
      if (node) ASSERT_EQ(node->value, it->second) << i;
    }
    ASSERT_EQ(map.getCount(), reference.size()) << i;
  }
  // The counts already agree, so finding each reference key here means that both hold the same
  // entries.
  for (const auto& [key, value] : reference) ASSERT_EQ(map.find(key)->value, value);
}

// Text keys share the bucket logic of the integer keys; the map keeps its own
// copies (freed with their nodes: LSan sees a lost one) and compares by text.
TEST(IntHashMap, TextKeysAreCopiedAndComparedByText) {
  using TUtils::TextHashMap;
  EXPECT_EQ(TextHashMap::hashOf("float3"), uint64_t(TUtils::hashString("float3")));

  TextHashMap map(17);
  char name[] = "float3";
  map.findOrInsert(name)->value = tag(6);
  name[0] = 'F';  // the caller's buffer changes; the map's key does not
  ASSERT_NE(map.find("float3"), nullptr);
  EXPECT_EQ(map.find("float3")->value, tag(6));
  EXPECT_STREQ(map.find("float3")->key, "float3");
  EXPECT_EQ(map.find(name), nullptr);
  const std::string again = "float3";  // another pointer, the same text
  EXPECT_EQ(map.findOrInsert(again.c_str()), map.find("float3"));
  EXPECT_EQ(map.getCount(), 1u);
  EXPECT_EQ(map.findOrInsert("fresh")->value, nullptr);  // a new entry's value is 0
  EXPECT_EQ(map.getCount(), 2u);

  // A null text is no key.
  EXPECT_EQ(map.find(nullptr), nullptr);
  EXPECT_EQ(map.findOrInsert(nullptr), nullptr);
  map.insertOrAssign(nullptr, tag(1));
  EXPECT_EQ(map.erase(nullptr), std::make_pair(false, static_cast<void*>(nullptr)));
  EXPECT_EQ(map.getCount(), 2u);

  // Growth moves the nodes with their keys; erase and clear free the copies.
  TUtils::TextHashMap::Node* first = map.find("float3");
  // The temporary string is gone after each statement, so the lookups below work only on the map's
  // copies. With the two earlier keys this makes 62 entries.
  for (int k = 0; k < 60; ++k) map.insertOrAssign(("name" + std::to_string(k)).c_str(), tag(k + 10));
  EXPECT_EQ(map.getBucketCount(), 97u);
  EXPECT_EQ(map.find("float3"), first);
  for (int k = 0; k < 60; ++k) {
    SCOPED_TRACE(k);
    const std::string key = "name" + std::to_string(k);
    ASSERT_NE(map.find(key.c_str()), nullptr);
    EXPECT_EQ(map.find(key.c_str())->value, tag(k + 10));
  }
  EXPECT_EQ(map.erase("name7"), std::make_pair(true, tag(17)));
  EXPECT_EQ(map.find("name7"), nullptr);
  EXPECT_EQ(map.getCount(), 61u);
  map.clear();
  EXPECT_EQ(map.getCount(), 0u);
  map.insertOrAssign("kept", tag(3));  // freed by the destructor
}
