/*
 * Over-allocates with malloc, rounds the start up and stores the block's address just below it for
 * the free calls; walkArrayAlloc instead returns memory that std::free takes directly.
 */
#include "geometry/treekit/AlignedArrays.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace TUtils {

// The heap block's address is kept in the 8 bytes below the array.
void* alignedArrayAlloc(size_t bytes) {
  char* raw = static_cast<char*>(std::malloc(bytes + 128));
  if (!raw) return nullptr;
  // The 8 reserves room for the stored address, and 63 with the mask rounds up. A block already on
  // a 64-byte boundary moves by 64, leaving 64 of the 128 extra bytes as slack.
  uintptr_t start = (uintptr_t(raw) + 8 + 63) & ~uintptr_t(63);
  reinterpret_cast<void**>(start)[-1] = raw;
  return reinterpret_cast<void*>(start);
}

void alignedArrayFree(void* p) {
  if (p) std::free(static_cast<void**>(p)[-1]);
}

void* flatArrayAlloc(size_t count) {
  char* raw = static_cast<char*>(std::malloc(8 * count + 32));
  if (!raw) return nullptr;
  uintptr_t start = (uintptr_t(raw) + 8 + 15) & ~uintptr_t(15);
  reinterpret_cast<void**>(start)[-1] = raw;
  return reinterpret_cast<void*>(start);
}

void flatArrayFree(void* p) { alignedArrayFree(p); }

void* walkArrayAlloc(size_t bytes) {
  constexpr size_t hugePage = size_t(2) << 20;
  const bool huge = bytes >= hugePage;
  // A request for 3 MB becomes 4 MB, so the advice below covers whole pages.
  const size_t size = huge ? (bytes + hugePage - 1) / hugePage * hugePage : bytes;
  void* p = nullptr;
  if (posix_memalign(&p, huge ? hugePage : 64, size > 0 ? size : 64) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  if (huge) madvise(p, size, MADV_HUGEPAGE);  // only advice: without it the pages are small
#endif
  return p;
}

}  // namespace TUtils
