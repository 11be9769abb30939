// Per-thread pools of BSDF objects, so that a BSDF per shading point costs no
// heap allocation and no lock once a render has warmed up.
//
// A PoolElement<T> is the BSDF class T followed by its free-list link. Each
// render thread owns one ElementPool (chosen by the context's thread index);
// elements are made ten at a time in the pool's block list and cycle between
// the free list and the shading code. PerThreadPools<T> holds the array of
// pools in one 128-byte aligned block: a 64-bit count, then the pools.
//
// Threading: take and giveBack touch only the calling thread's pool and take
// no lock; init and freeMem run while no thread shades.
#pragma once
#include "framework/base/CriticalSection.h"
#include "framework/SequenceBlockList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace TUtils {

class TeskRenderer;

// How many per-thread pools a render needs: the renderer's thread manager's
// thread count, else (a host without one) one per processor; at least 1.
int renderThreadCount(TeskRenderer* renderer);

// The block source of alignedAlloc; tests replace it to count or fail
// allocations; its blocks are freed with free(). Answers the previous
// source; null restores malloc.
using RawAllocFunction = void* (*)(size_t);
RawAllocFunction setAlignedAllocSource(RawAllocFunction source);

// The first multiple of 128 at least 8 bytes past `raw` (the 8 bytes below
// it hold the raw pointer).
inline uintptr_t alignedAddress(uintptr_t raw) {
  const uintptr_t r = raw % 128;
  return r <= 120 ? raw + 128 - r : raw + 256 - r;
}

// size + 256 bytes from the block source, answered 128-aligned with the raw
// pointer stored just below; null when the source fails.
void* alignedAlloc(size_t size);
// Frees what alignedAlloc answered; nothing for null.
void alignedFree(void* p);

template <class T>
struct PoolElement : public T {
  // Only the operation tables are installed; fields keep whatever the last
  // user wrote (the creator fills every field a BSDF relies on).
  PoolElement* next = nullptr;

  // The element whose BSDFSampler part this is (a fixed offset inside it).
  static PoolElement* fromBSDF(BSDFSampler* bsdf) { return static_cast<PoolElement*>(static_cast<T*>(bsdf)); }
};

template <class T>
struct ElementPool {
  static constexpr int elementsPerBlock = 10;

  CriticalSection lock;  // created for the pool's owner; the shading paths never enter it
  PoolElement<T>* freeHead = nullptr;
  int inUse = 0;
  SequenceBlockList<PoolElement<T>> blocks{elementsPerBlock};

  ElementPool() = default;
  // A pool of its owner's own (blocks of `blockSize` elements; the lock is
  // there for an owner that shares it): the wrapper materials' fragment
  // pools, blocks of 64.
  explicit ElementPool(int blockSize) : blocks{blockSize} {}
  ElementPool(const ElementPool&) = delete;
  ElementPool& operator=(const ElementPool&) = delete;
  ~ElementPool() { freeBlocks(); }

  // An element on loan: the front of the free list, else the next new one;
  // its link cleared. Without the lock: the pool's own thread only.
  PoolElement<T>* newElement() {
    PoolElement<T>* e = freeHead;
    if (e)
      freeHead = e->next;
    else
      e = blocks.newElementUnlocked();  // may throw: counted only once taken
    inUse++;
    e->next = nullptr;
    return e;
  }
  // Takes back what newElement answered (to the front of the free list).
  void release(PoolElement<T>* e) {
    inUse--;
    e->next = freeHead;
    freeHead = e;
  }

  // Destroys every element (all of a block's elements were constructed when
  // it was made) and frees the blocks; the pool is empty afterwards.
  void freeBlocks() {
    if constexpr (!std::is_trivially_destructible_v<PoolElement<T>>) {
      for (auto* b = blocks.firstBlock(); b; b = b->next)
        for (int i = 0; i < b->capacity; i++) b->elements[i].~PoolElement<T>();
    }
    blocks.freeAllUnlocked();
    freeHead = nullptr;
    inUse = 0;
  }
  int blockCount() const {
    int n = 0;
    for (auto* b = blocks.firstBlock(); b; b = b->next) n++;
    return n;
  }
};

template <class T>
class PerThreadPools {
public:
  PerThreadPools() = default;
  ~PerThreadPools() { freeMem(); }
  PerThreadPools(const PerThreadPools&) = delete;
  PerThreadPools& operator=(const PerThreadPools&) = delete;

  // One empty pool per thread index 0..threadCount-1. When the array cannot
  // be allocated every take answers null.
  void init(int threadCount) {
    freeMem();
    count = threadCount;
    if (threadCount < 0) return;
    const size_t n = size_t(threadCount);
    void* block = alignedAlloc(sizeof(int64_t) + n * sizeof(ElementPool<T>));
    if (!block) return;
    *static_cast<int64_t*>(block) = int64_t(n);
    pools = reinterpret_cast<ElementPool<T>*>(static_cast<char*>(block) + sizeof(int64_t));
    for (size_t i = 0; i < n; i++) new (pools + i) ElementPool<T>();
  }

  // An element from the calling thread's pool, or null (no array, or a
  // thread index outside the array).
  T* take(const TeskContext& rc) {
    ElementPool<T>* pool = poolOf(rc);
    return pool ? pool->newElement() : nullptr;
  }

  // Takes back what take answered, through its BSDFSampler part; null does
  // nothing. The element goes to the front of the free list.
  void giveBack(const TeskContext& rc, BSDFSampler* bsdf) {
    if (!bsdf) return;
    ElementPool<T>* pool = poolOf(rc);
    if (!pool) return;
    pool->release(PoolElement<T>::fromBSDF(bsdf));
  }

  // Takes back an element that take answered; null does nothing.
  void giveBackElement(const TeskContext& rc, PoolElement<T>* e) {
    if (!e) return;
    ElementPool<T>* pool = poolOf(rc);
    if (pool) pool->release(e);
  }

  // Makes every element of every pool reusable without freeing anything:
  // the block lists rewind to their first block, the free lists empty.
  // Elements lent out must have come back.
  void recycle() {
    for (int i = 0; pools && i < count; i++) {
      pools[i].blocks.rewind();
      pools[i].freeHead = nullptr;
      pools[i].inUse = 0;
    }
  }

  // Frees every element, pool and the array; the header is empty afterwards.
  void freeMem() {
    if (pools) {
      const int64_t n = reinterpret_cast<const int64_t*>(pools)[-1];
      for (int64_t i = 0; i < n; i++) pools[i].freeBlocks();
      for (int64_t i = 0; i < n; i++) pools[i].~ElementPool<T>();
      alignedFree(reinterpret_cast<char*>(pools) - sizeof(int64_t));
    }
    pools = nullptr;
    count = 0;
  }

  int poolCount() const { return count; }
  bool allocated() const { return pools != nullptr; }
  // In-use and block counts of a thread's pool (0 without one).
  int inUse(int thread) const { return valid(thread) ? pools[thread].inUse : 0; }
  int blockCount(int thread) const { return valid(thread) ? pools[thread].blockCount() : 0; }
  const ElementPool<T>* pool(int thread) const { return valid(thread) ? pools + thread : nullptr; }

private:
  bool valid(int thread) const { return pools && thread >= 0 && thread < count; }
  ElementPool<T>* poolOf(const TeskContext& rc) const { return valid(rc.threadIndex) ? pools + rc.threadIndex : nullptr; }

  ElementPool<T>* pools = nullptr;
  int count = 0;
};

}  // namespace TUtils
