/*
 * Checks a growing list that hands out element pointers from chained blocks: when blocks appear,
 * where oversize requests go, and what popping, rewinding and freeing leave behind. The tests look
 * at the chain through firstBlock and next, and at memory through bytesHeld.
 */
#include "framework/SequenceBlockList.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TUtils;

namespace {

TEST(SequenceBlockList, FirstElementMakesTheFirstBlock) {
  SequenceBlockList<double> list(100);
  EXPECT_EQ(list.firstBlock(), nullptr);
  double* e = list.newElement();
  ASSERT_NE(list.firstBlock(), nullptr);
  EXPECT_EQ(e, list.firstBlock()->elements);
  EXPECT_EQ(list.bytesHeld(), 100 * 8 + 32);
}

TEST(SequenceBlockList, LargeRequestsGetOneBlockOfTheirOwn) {
  SequenceBlockList<int> list(10);
  list.newElements(3);
  int* big = list.newElements(25);
  EXPECT_EQ(list.count(), 28);
  // 25 is more than the block size of 10, so the new block takes the size of the request, though
  // the first block still has 7 places free.
  EXPECT_EQ(list.firstBlock()->next->capacity, 25);
  EXPECT_EQ(big, list.firstBlock()->next->elements);
}

TEST(SequenceBlockList, RewindReusesBlocksAndPopWalksBack) {
  SequenceBlockList<int> list(4);
  for (int i = 0; i < 6; i++) *list.newElement() = i;  // one full block and two in the second
  int64_t bytes = list.bytesHeld();
  EXPECT_EQ(*list.popLast(), 5);
  EXPECT_EQ(*list.popLast(), 4);
  EXPECT_EQ(*list.popLast(), 3);  // into the first block
  EXPECT_EQ(list.countUnlocked(), 3);

  list.rewind();
  for (int i = 0; i < 8; i++) *list.newElement() = 10 + i;
  EXPECT_EQ(list.bytesHeld(), bytes);
  list.resetIterator();
  int expected = 10;
  while (int* e = list.next()) EXPECT_EQ(*e, expected++);
  // Eight values from 10 on end at 18; without this check a walk that stopped early would pass.
  EXPECT_EQ(expected, 18);

  list.freeAll();
  EXPECT_EQ(list.bytesHeld(), 0);
  EXPECT_EQ(list.popLast(), nullptr);
  list.newElement();
  EXPECT_EQ(list.firstBlock()->capacity, 4);  // the block size stays
}

TEST(SequenceBlockList, LockedAllocationFromManyThreads) {
  SequenceBlockList<long> list(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 1000; i++) *list.newElement() = t;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(list.count(), 8000);
}

}  // namespace
