// Counts every allocation of a test program while `allocationsCounted` is
// set: the program's replaced global operator new and delete. Include it in
// one source file of the program only (the replacements are definitions).
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operators pair malloc with free; gcc sees a replaced
// operator delete's free as a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace TUtils::Testing {
inline std::atomic<bool> allocationsCounted{false};
inline std::atomic<long> allocationCount{0};
}  // namespace TUtils::Testing

void* operator new(size_t n) {
  if (TUtils::Testing::allocationsCounted) TUtils::Testing::allocationCount++;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
