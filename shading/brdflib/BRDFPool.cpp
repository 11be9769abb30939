/*
 * Counts the threads that need a pool and hands out 128-byte aligned blocks from a replaceable
 * source. alignedAlloc keeps the source's own pointer just below the block, and alignedFree reads
 * it back to free the whole.
 */
#include "shading/brdflib/BRDFPool.h"

#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace TUtils {

namespace {

void* mallocSource(size_t size) { return std::malloc(size); }

std::atomic<RawAllocFunction> allocSource{&mallocSource};

}  // namespace

int renderThreadCount(TeskRenderer* renderer) {
  int threads = 0;
  if (renderer && renderer->getSequenceData().threadManager)
    threads = renderer->getSequenceData().threadManager->getNumThreads();
  if (threads <= 0) threads = int(std::thread::hardware_concurrency());
  return threads < 1 ? 1 : threads;
}

RawAllocFunction setAlignedAllocSource(RawAllocFunction source) {
  return allocSource.exchange(source ? source : &mallocSource);
}

void* alignedAlloc(size_t size) {
  // Above this limit size + 256 would wrap round to a tiny request.
  if (size > SIZE_MAX - 256) return nullptr;
  void* raw = allocSource.load()(size + 256);
  if (!raw) return nullptr;
  // The aligned address lies 8 to 135 bytes past raw, so the 256 spare bytes cover the shift.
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
