// The machine's value heap and the buffer operations on cells (internal:
// linked from the library's static form).
#include "glsl/shadervm/ValueBuffer.h"
#include "glsl/shadervm/ValueHeap.h"

#include <gtest/gtest.h>

#ifdef SHADERVM_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#endif

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace shadervm;

namespace {

struct HeapDeleter {
  void operator()(ValueHeap* h) const { heapDestroy(h); }
};
using HeapPtr = std::unique_ptr<ValueHeap, HeapDeleter>;
HeapPtr machineHeap(uint32_t flags = 0) { return HeapPtr(heapCreate(flags, kMachineArenaSize)); }

// Takes the rover's whole block, so that the free list holds only what a test frees next.
void* takeRest(ValueHeap* heap) {
  const uint32_t rest = heapRoverSize(heap);
  void* p = heapAlloc(heap, 1, rest - 4);
  EXPECT_EQ(heapBlockSize(p), rest);
  EXPECT_EQ(heapRoverSize(heap), 0u);
  return p;
}

TEST(ValueHeap, BlockSizesOfRequests) {
  struct Case {
    size_t count, size;
    uint32_t block;
  };
  const Case cases[] = {{1, 1, 20}, {1, 16, 20}, {1, 17, 24}, {17, 1, 24}, {4, 25, 104}, {1, 1000, 1004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.size);
    HeapPtr heap = machineHeap();
    void* p = heapAlloc(heap.get(), c.count, c.size);
    ASSERT_TRUE(p);
    EXPECT_EQ(heapBlockSize(p), c.block);
    EXPECT_EQ(heapRoverSize(heap.get()), kMachineArenaSize - c.block);
  }
  HeapPtr heap = machineHeap();
  EXPECT_EQ(heapAlloc(heap.get(), 0, 8), nullptr);
  EXPECT_EQ(heapAlloc(heap.get(), 8, 0), nullptr);
  EXPECT_EQ(heapAlloc(nullptr, 1, 8), nullptr);
  EXPECT_EQ(heapCreate(0, 0), nullptr);
}

TEST(ValueHeap, FreshHeapSplitsItsBlockAndZeroFills) {
  HeapPtr heap = machineHeap();
  EXPECT_EQ(heapRoverSize(heap.get()), 131072u);
  auto* p = static_cast<uint8_t*>(heapAlloc(heap.get(), 1, 100));
  ASSERT_TRUE(p);
  EXPECT_EQ(heapBlockSize(p), 104u);
  EXPECT_EQ(heapRoverSize(heap.get()), 130968u);
  std::memset(p, 0xAB, 100);
  heapFree(heap.get(), p);
  EXPECT_EQ(heapRoverSize(heap.get()), 131072u);
  auto* q = static_cast<uint8_t*>(heapAlloc(heap.get(), 1, 100));
  ASSERT_EQ(q, p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0) << i;
  heapFree(heap.get(), q);
  heapFree(heap.get(), q);  // a second free of a free block is ignored
  EXPECT_EQ(heapRoverSize(heap.get()), 131072u);
  EXPECT_EQ(heapArenaCount(heap.get()), 1);
}

// Frees of three neighbours in every order (middle, first, last among them) end in one free block.
TEST(ValueHeap, FreesCoalesce) {
  const int orders[][3] = {{1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    HeapPtr heap = machineHeap();
    void* blocks[3];
    for (void*& b : blocks) b = heapAlloc(heap.get(), 1, 60);  // 64-byte blocks
    void* fence = heapAlloc(heap.get(), 1, 60);                // keeps the tail apart
    void* rest = takeRest(heap.get());
    for (int i : order) heapFree(heap.get(), blocks[i]);
    EXPECT_TRUE(heapCheck(heap.get()));
    // The three merged into one 192-byte block, the only free one.
    EXPECT_EQ(heapRoverSize(heap.get()), 192u);
    void* whole = heapAlloc(heap.get(), 1, 188);
    EXPECT_EQ(whole, blocks[0]);
    EXPECT_EQ(heapBlockSize(whole), 192u);
    heapFree(heap.get(), whole);
    heapFree(heap.get(), rest);
    heapFree(heap.get(), fence);
    EXPECT_EQ(heapRoverSize(heap.get()), 131072u);
  }
}

TEST(ValueHeap, SmallLeftoverIsNotSplit) {
  HeapPtr heap = machineHeap();
  void* a = heapAlloc(heap.get(), 1, 36);  // 40 bytes
  void* fence = heapAlloc(heap.get(), 1, 4);
  void* rest = takeRest(heap.get());
  heapFree(heap.get(), a);
  void* b = heapAlloc(heap.get(), 1, 20);  // needs 24: 16 left over, not split
  ASSERT_EQ(b, a);
  EXPECT_EQ(heapBlockSize(b), 40u);
  heapFree(heap.get(), b);
  heapFree(heap.get(), rest);
  heapFree(heap.get(), fence);
  EXPECT_EQ(heapRoverSize(heap.get()), 131072u);
}

TEST(ValueHeap, LargeRequestAddsArenaOfFiveBlocks) {
  HeapPtr heap = machineHeap();
  void* big = heapAlloc(heap.get(), 1, 200000);  // block of 200004 bytes
  ASSERT_TRUE(big);
  EXPECT_EQ(heapArenaCount(heap.get()), 2);
  EXPECT_EQ(heapNewestArenaBlockSize(heap.get()), 5u * 200004u);
  EXPECT_EQ(heapRoverSize(heap.get()), 4u * 200004u);
  heapFree(heap.get(), big);

  HeapPtr fixed = machineHeap(kHeapNoGrowth);
  EXPECT_EQ(heapAlloc(fixed.get(), 1, 200000), nullptr);
  EXPECT_EQ(heapArenaCount(fixed.get()), 1);
}

// A new arena joins the free ring: the first arena's free block stays in
// it, so a request that fits there takes no third arena, and freeing a block
// beside a free block of an older arena merges through the ring's own links.
TEST(ValueHeap, OlderArenasStayInTheFreeRingAfterGrowth) {
  HeapPtr heap = machineHeap();
  std::vector<void*> bigs;
  for (int i = 0; i < 5; ++i) bigs.push_back(heapAlloc(heap.get(), 1, 200000));  // 5 x 200004: one new arena, filled
  for (void* b : bigs) ASSERT_TRUE(b);
  ASSERT_EQ(heapArenaCount(heap.get()), 2);
  void* small = heapAlloc(heap.get(), 1, 100000);  // fits the untouched first arena
  ASSERT_TRUE(small);
  EXPECT_EQ(heapArenaCount(heap.get()), 2);
  for (void* b : bigs) heapFree(heap.get(), b);
  heapFree(heap.get(), small);
  // Everything free again: both arenas' blocks are whole and in one ring.
  void* again = heapAlloc(heap.get(), 1, 5 * 200004 - 4);
  ASSERT_TRUE(again);
  void* first = heapAlloc(heap.get(), 1, 131000);
  ASSERT_TRUE(first);
  EXPECT_EQ(heapArenaCount(heap.get()), 2);
  heapFree(heap.get(), again);
  heapFree(heap.get(), first);
}

class BufferCells : public ::testing::Test {
protected:
  void TearDown() override {
    for (ValueCell& c : cells) releaseBuffer(&c);
  }
  HeapPtr heap = machineHeap();
  ValueCell cells[4]{};
};

TEST_F(BufferCells, ShareCopyAndRelease) {
  const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(createBuffer(&cells[0], 12, bytes, heap.get()), 1);
  EXPECT_EQ(bufferRefCount(&cells[0]), 1);
  ASSERT_EQ(shareBuffer(&cells[1], &cells[0]), 1);
  EXPECT_EQ(bufferRefCount(&cells[0]), 2);
  EXPECT_EQ(buffersEqual(&cells[0], &cells[1]), 1);

  ASSERT_EQ(copyBuffer(&cells[2], &cells[0]), 1);
  EXPECT_NE(cells[2].data, cells[0].data);
  EXPECT_EQ(bufferRefCount(&cells[2]), 1);
  EXPECT_EQ(buffersEqual(&cells[0], &cells[2]), 1);
  cells[2].data[0] = 99;
  EXPECT_EQ(buffersEqual(&cells[0], &cells[2]), 0);

  releaseBuffer(&cells[1]);  // 2 -> 1, nothing freed
  EXPECT_EQ(cells[1].data, nullptr);
  EXPECT_EQ(bufferRefCount(&cells[0]), 1);
  EXPECT_EQ(cells[0].data[11], 12);

  // Length 0 and missing sources clear the destination.
  EXPECT_EQ(createBuffer(&cells[3], 0, nullptr, heap.get()), 0);
  EXPECT_EQ(cells[3].data, nullptr);
  EXPECT_EQ(copyBuffer(&cells[3], &cells[1]), 0);
  EXPECT_EQ(shareBuffer(&cells[3], &cells[1]), 0);
  EXPECT_EQ(copyBuffer(&cells[0], &cells[0]), 1);
  EXPECT_EQ(copyBuffer(nullptr, &cells[0]), 0);
  EXPECT_EQ(buffersEqual(&cells[0], &cells[1]), 0);
  EXPECT_EQ(bufferRefCount(&cells[1]), 0);
}

TEST_F(BufferCells, SubBufferBounds) {
  ASSERT_EQ(createBuffer(&cells[0], 16, nullptr, heap.get()), 1);
  cells[0].data[12] = 7;
  struct Case {
    const char* label;
    uint32_t length, offset;
    int ok;
  };
  const Case cases[] = {{"whole", 16, 0, 1},       {"tail exactly", 4, 12, 1}, {"one byte past", 4, 13, 0},
                        {"length 0", 0, 4, 0},     {"offset past", 1, 16, 0},  {"wrapping", 8, 0xFFFFFFFC, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(subBuffer(&cells[1], &cells[0], c.length, c.offset), c.ok);
    EXPECT_EQ(bufferRefCount(&cells[0]), 1 + c.ok);
    if (c.ok) {
      EXPECT_EQ(viewLength(&cells[1]), c.length);
      EXPECT_EQ(viewOffset(&cells[1]), c.offset);
    } else {
      EXPECT_EQ(cells[1].data, nullptr);
    }
    releaseBuffer(&cells[1]);
  }
  // A view of a view: offsets add up and the header is still found.
  ASSERT_EQ(subBuffer(&cells[1], &cells[0], 8, 8), 1);
  ASSERT_EQ(subBuffer(&cells[2], &cells[1], 4, 4), 1);
  EXPECT_EQ(viewOffset(&cells[2]), 12u);
  EXPECT_EQ(cells[2].data[0], 7);
  EXPECT_EQ(bufferRefCount(&cells[2]), 3);
  releaseBuffer(&cells[0]);
  releaseBuffer(&cells[1]);
  EXPECT_EQ(bufferRefCount(&cells[2]), 1);
}

TEST(ValueBuffer, CHeapBuffers) {
  ValueCell a{}, b{};
  ASSERT_EQ(createBuffer(&a, 40, nullptr, nullptr), 1);
  ASSERT_EQ(copyBuffer(&b, &a), 1);  // the copy comes from the C heap as well
  releaseBuffer(&a);
  releaseBuffer(&b);
}

// Many runs of the buffer operations on struct-sized values, as a shader's
// stores and copies make them: the heap reuses its blocks, never grows, and
// everything is given back (ASan and LSan watch).
TEST(ValueHeap, ManyStructOperationsKeepOneArena) {
  HeapPtr heap = machineHeap();
  std::mt19937 random(89);
  constexpr int kCells = 64;
  ValueCell cells[kCells]{};
  for (int run = 0; run < 100000; ++run) {
    ValueCell& dest = cells[random() % kCells];
    ValueCell& source = cells[random() % kCells];
    switch (random() % 5) {
      case 0:
        releaseBuffer(&dest);
        createBuffer(&dest, 4 * (1 + random() % 40), nullptr, heap.get());
        break;
      case 1:
        if (&dest != &source) {
          releaseBuffer(&dest);
          shareBuffer(&dest, &source);
        }
        break;
      case 2:
        if (&dest != &source) {
          releaseBuffer(&dest);
          copyBuffer(&dest, &source);
        }
        break;
      case 3:
        if (&dest != &source && source.data) {
          const uint32_t length = viewLength(&source);
          const uint32_t offset = uint32_t(random() % length);
          releaseBuffer(&dest);
          subBuffer(&dest, &source, length - offset, offset);
        }
        break;
      default: releaseBuffer(&dest); break;
    }
  }
  EXPECT_EQ(heapArenaCount(heap.get()), 1);
  EXPECT_TRUE(heapCheck(heap.get()));
  for (ValueCell& c : cells) releaseBuffer(&c);
  EXPECT_EQ(heapRoverSize(heap.get()), 131072u);
  EXPECT_TRUE(heapCheck(heap.get()));
}

#ifdef SHADERVM_HEAP_POISONING
// The sanitizer sees the heap: a buffer's bytes are the caller's, and every
// other byte of an arena (headers, links, free blocks, the red zone after a
// payload) is poisoned, so an access past a value buffer is reported like
// one past a malloc block.
TEST(ValueHeap, TheSanitizerSeesOnlyLivePayloads) {
  HeapPtr heap = machineHeap(kHeapRedZones);
  auto* a = static_cast<uint8_t*>(heapAlloc(heap.get(), 1, 16));
  auto* b = static_cast<uint8_t*>(heapAlloc(heap.get(), 1, 64));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(heapBlockSize(a), 4 + 16 + kHeapRedZoneBytes);
  EXPECT_EQ(__asan_region_is_poisoned(a, 16), nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(b, 64), nullptr);
  const struct {
    const char* label;
    const uint8_t* byte;
  } poisoned[] = {{"the byte after a payload", a + 16}, {"the last byte of its red zone", a + 16 + kHeapRedZoneBytes - 1},
                  {"the next block's header", b - 4}, {"the free block after", b + 64 + kHeapRedZoneBytes}};
  for (const auto& p : poisoned) {
    SCOPED_TRACE(p.label);
    EXPECT_TRUE(__asan_address_is_poisoned(p.byte));
  }
  heapFree(heap.get(), a);
  EXPECT_NE(__asan_region_is_poisoned(a, 16), nullptr);  // a freed payload
  EXPECT_TRUE(heapCheck(heap.get()));
  // The machine's own write past a buffer (a host slot that wrote its whole
  // shape into a shorter global) is reported.
  auto* c = static_cast<uint8_t*>(heapAlloc(heap.get(), 1, 16));
  EXPECT_DEATH(std::memset(c, 0, 64), "use-after-poison");
}
#endif

}  // namespace
