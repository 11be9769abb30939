// The aligned arrays of the tree builds and walks. Plain allocation, any
// thread; each array is freed with the call named beside its allocation.
#pragma once
#include <cstddef>

namespace TUtils {

// An array read in blocks of 16 elements: starts on a 64-byte boundary, with
// at least 64 bytes of slack after `bytes`. Null when the heap is exhausted.
// Free with alignedArrayFree (null is fine).
void* alignedArrayAlloc(size_t bytes);
void alignedArrayFree(void* p);

// An array of `count` pointers on a 16-byte boundary. Free with
// flatArrayFree (null is fine).
void* flatArrayAlloc(size_t count);
void flatArrayFree(void* p);

// An array a walk reads: on a 64-byte boundary, and from 2 MB on in whole
// 2 MB pages that the kernel is asked to back with huge pages, so that a walk
// through it misses the TLB less. Free with std::free.
void* walkArrayAlloc(size_t bytes);

}  // namespace TUtils
