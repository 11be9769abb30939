/*
 * Exercises bounded string copying, the reference-counted string, the growable table and the bit
 * array. The checks mostly pin down buffer behaviour: when handles share a buffer, when a write
 * makes a separate copy, how far a buffer grows, and that an object may be passed to its own
 * method. Each test builds its own objects, so the tests do not depend on their order.
 */
#include "framework/base/BitArray.h"
#include "framework/base/CharString.h"
#include "framework/base/Table.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

// The result counts the bytes written, terminator included: size 5 keeps abcd and returns 5, size
// 16 copies ab and returns 3. Size 0 writes nothing, not even a terminator.
TEST(CopyString, BoundedAndTerminated) {
  char buf[16];
  EXPECT_EQ(copyString(buf, "abcdefghij", 1), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(copyString(buf, "abcdefghij", 5), 5);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(copyString(buf, "ab", 16), 3);
  EXPECT_STREQ(buf, "ab");
  buf[0] = 'z';
  EXPECT_EQ(copyString(buf, "ab", 0), 0);
  EXPECT_EQ(buf[0], 'z');
}

TEST(CharString, HandlesShareOneBuffer) {
  CharString empty(nullptr);
  EXPECT_EQ(empty.buffer(), nullptr);
  EXPECT_TRUE(empty.isEmpty());

  CharString a("hello");
  {
    CharString b = a;
    EXPECT_EQ(a.buffer(), b.buffer());
    EXPECT_EQ(a.buffer()->refCount, 2);
  }
  EXPECT_EQ(a.buffer()->refCount, 1);
  CharString c;
  c = a;
  c = "other";  // a shared buffer is not written through
  EXPECT_STREQ(a.ptr(), "hello");
  EXPECT_STREQ(c.ptr(), "other");
  c = c;  // self-assignment keeps the text
  EXPECT_STREQ(c.ptr(), "other");
  // The source text lies in the buffer being replaced, so it must not be lost before it is copied.
  c = c.ptr();
  EXPECT_STREQ(c.ptr(), "other");
  c = nullptr;
  EXPECT_EQ(c.buffer(), nullptr);
}

TEST(CharString, AppendCopiesOnWrite) {
  CharString a("abc");
  CharString shared = a;
  a.append("def");
  EXPECT_STREQ(a.ptr(), "abcdef");
  EXPECT_STREQ(shared.ptr(), "abc");
  a.append(nullptr);
  a.append(a.ptr());  // appending its own text
  EXPECT_STREQ(a.ptr(), "abcdefabcdef");
  CharString empty;
  empty.append("x");
  EXPECT_TRUE(empty == "x");
  EXPECT_TRUE(CharString("x") == empty);
  EXPECT_FALSE(empty == "y");
  EXPECT_TRUE(CharString() == "");
}

TEST(Table, GrowthRules) {
  struct Case {
    int step, initialCount, n, capacity;
  } cases[] = {
      {100, 0, 100, 200}, {100, 0, 150, 200}, {0, 0, 1, 1}, {10, 0, 1, 10},
  };
  // With a step, the expected capacity is the next multiple strictly above the count: 100 with
  // step 100 gives 200, and 1 with step 10 gives 10.
  for (const Case& c : cases) {
    Table<void*> t(c.step);
    t.setCount(c.n);
    EXPECT_EQ(t.getCapacity(), c.capacity) << c.step << " " << c.n;
    EXPECT_EQ(t.count(), c.n);
  }
  Table<int> doubling(0);
  doubling.setCount(1);
  doubling.setCount(3);
  EXPECT_EQ(doubling.getCapacity(), 4);
  doubling.setCount(1);
  EXPECT_EQ(doubling.getCapacity(), 4);  // shrinking keeps the buffer
  doubling.setCount(9, true);
  EXPECT_EQ(doubling.getCapacity(), 9);
}

TEST(Table, AppendKeepsElementsAndSwapExchangesAll) {
  Table<int> a(3);
  for (int i = 0; i < 10; i++) a.append(i * i);
  a.append(a[9]);  // an element of the table itself
  EXPECT_EQ(a.count(), 11);
  EXPECT_EQ(a[10], 81);
  // The last element, 81, fills the gap at index 0, so the order is not kept.
  a.removeSwapLast(0);
  EXPECT_EQ(a[0], 81);
  EXPECT_EQ(a.count(), 10);
  Table<int> b(7);
  a.swap(b);
  EXPECT_EQ(b.count(), 10);
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.getStep(), 7);
}

TEST(Table, AppendAllAndReverse) {
  Table<int> a(8), b;
  for (int i = 0; i < 5; i++) a.append(i);
  b.append(-1);
  b.appendAll(a);
  b.appendAll(b);  // itself: the elements twice
  ASSERT_EQ(b.count(), 12);
  b.reverse();
  const int expected[12] = {4, 3, 2, 1, 0, -1, 4, 3, 2, 1, 0, -1};
  for (int i = 0; i < 12; i++) EXPECT_EQ(b[i], expected[i]) << i;
  Table<int> empty;
  empty.reverse();
  a.appendAll(empty);
  EXPECT_EQ(a.count(), 5);
}

// The byte size is size / 8 + 1: 8 and 15 bits both take 2 bytes, so the buffer stays, and 16 bits
// take 3. setAll fills the spare last byte too.
TEST(BitArray, SizesAndBits) {
  BitArray bits;
  bits.setSize(8);
  EXPECT_EQ(bits.byteSize(), 2);
  const unsigned char* first = bits.bytes();
  bits.setSize(15);
  EXPECT_EQ(bits.bytes(), first);
  bits.setSize(16);
  EXPECT_EQ(bits.byteSize(), 3);
  bits.clearAll();
  bits.set(9);
  EXPECT_TRUE(bits.get(9));
  // Bit 9 is bit 1 of byte 1, and 1 << 1 is 2.
  EXPECT_EQ(bits.bytes()[1], 2);
  bits.clear(9);
  EXPECT_FALSE(bits.get(9));
  bits.setAll();
  for (int i = 0; i < 16; i++) EXPECT_TRUE(bits.get(i)) << i;
  EXPECT_EQ(bits.bytes()[2], 0xFF);
  bits.freeMem();
  EXPECT_EQ(bits.size(), 0);
}

}  // namespace
