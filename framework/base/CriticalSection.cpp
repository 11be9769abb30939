#include "framework/base/CriticalSection.h"

#include <thread>

namespace TUtils {

void CriticalSection::enter() {
  for (int i = 0; i < tryCount; i++)
    if (mutex.try_lock()) return;
  for (int i = 0; i < tryCount; i++) {
    if (mutex.try_lock()) return;
    std::this_thread::yield();
  }
  // A spin of blockingSpinCount before sleeping is what the platform mutex does itself.
  mutex.lock();
}

static int readProcessorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? static_cast<int>(n) : 1;
}

const int numProcessors = readProcessorCount();

}  // namespace TUtils
