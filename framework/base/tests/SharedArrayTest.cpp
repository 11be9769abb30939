#include "framework/base/SharedArray.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

TEST(SharedArray, LastHandleFreesTheElements) {
  SharedArray<int> a;
  a.allocate(3);
  a[0] = 1;
  a[2] = 3;
  SharedArray<int> b;
  b = a;
  EXPECT_EQ(a.useCount(), 2);
  a.release();
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(b.useCount(), 1);
  EXPECT_EQ(*b.at(2), 3);  // still alive for the second holder (ASan would see a use after free)
  b.release();
  EXPECT_EQ(b.ptr(), nullptr);
}

TEST(SharedArray, SelfAssignmentKeepsTheElements) {
  SharedArray<Vector> a;
  a.allocate(2);
  a[1] = Vector(1, 2, 3);
  SharedArray<Vector>& alias = a;
  a = alias;
  EXPECT_EQ(a.size(), 2);
  EXPECT_EQ(a.useCount(), 1);
  EXPECT_EQ(a[1], Vector(1, 2, 3));
}

// A handle that allocates again lets go of its first storage (LeakSanitizer
// reported it at exit), and a second holder of that storage keeps it.
TEST(SharedArray, AllocatingAgainReleasesTheFirstStorage) {
  SharedArray<int> a;
  a.allocate(3);
  a[0] = 7;
  SharedArray<int> held = a;
  a.allocate(0);
  EXPECT_EQ(a.size(), 0);
  EXPECT_EQ(a.useCount(), 1);
  EXPECT_EQ(held.useCount(), 1);
  EXPECT_EQ(held[0], 7);
  a.allocate(2);
  EXPECT_EQ(a.size(), 2);
}

TEST(SharedArray, BorrowedElementsAreNeverFreed) {
  int storage[4] = {1, 2, 3, 4};
  {
    SharedArray<int> borrowed(storage, 4);
    SharedArray<int> copy = borrowed;
    EXPECT_EQ(copy[3], 4);
    EXPECT_EQ(copy.useCount(), 0);
  }
  EXPECT_EQ(storage[0], 1);
  SharedArray<int> empty;
  empty.release();
  EXPECT_EQ(empty.size(), 0);
}

}  // namespace
