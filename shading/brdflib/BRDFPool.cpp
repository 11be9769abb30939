#include "shading/brdflib/BRDFPool.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace TUtils {

namespace {

void* mallocSource(size_t size) { return std::malloc(size); }

std::atomic<RawAllocFunction> allocSource{&mallocSource};

}  // namespace

RawAllocFunction setAlignedAllocSource(RawAllocFunction source) {
  return allocSource.exchange(source ? source : &mallocSource);
}

void* alignedAlloc(size_t size) {
  if (size > SIZE_MAX - 256) return nullptr;
  void* raw = allocSource.load()(size + 256);
  if (!raw) return nullptr;
  const uintptr_t aligned = alignedAddress(reinterpret_cast<uintptr_t>(raw));
  std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(aligned);
}

void alignedFree(void* p) {
  if (!p) return;
  void* raw;
  std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

}  // namespace TUtils
