// The framework's global allocation operators, linked into every plug-in library
// (hidden there). They stay malloc/free-compatible, since objects cross library
// boundaries, and report failure with the framework's text exception.
#include "framework/base/MemoryDiagnostics.h"

#include <cstdlib>
#include <new>

void* operator new(size_t size) {
  if (void* p = std::malloc(size)) return p;
  TUtils::throwAllocationFailure(size);
}

void* operator new[](size_t size) { return operator new(size); }

void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
