/*
 * Picks the thread count that sizes a per-thread cache, never less than 1.
 */
#include "textures/framework/PerThreadCache.h"

#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <thread>

namespace TUtils {

int rendererThreadCount(TeskRenderer* renderer) {
  int threads = 0;
  if (renderer && renderer->getSequenceData().threadManager)
    threads = renderer->getSequenceData().threadManager->getNumThreads();
  if (threads <= 0) threads = int(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the count cannot be determined.
  return threads < 1 ? 1 : threads;
}

}  // namespace TUtils
