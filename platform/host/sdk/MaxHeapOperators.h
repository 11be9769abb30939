// The host heap: objects that one library allocates and another frees (a
// plug-in's objects, which the host deletes through DeleteThis) derive from
// this, so that every library uses the same malloc-compatible heap.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

class MaxHeapOperators {
public:
  static void* operator new(std::size_t size) {
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
  static void operator delete(void* p) noexcept { std::free(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
};
