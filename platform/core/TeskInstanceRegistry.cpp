#include "platform/core/TeskInstanceRegistry.h"

namespace TUtils {

TeskInstanceRegistry::TeskInstanceRegistry() = default;

// Records still held belong to instances that were never cleared.
TeskInstanceRegistry::~TeskInstanceRegistry() {
  for (Registration* r : live) delete r;
}

void* TeskInstanceRegistry::registerInstance(TeskStaticGeometry* instance) {
  if (!instance) return nullptr;
  Registration* r = new Registration{instance};
  std::lock_guard<std::mutex> guard(lock);
  live.insert(r);
  return r;
}

int TeskInstanceRegistry::unregisterInstance(TeskStaticGeometry* instance, void* registration) {
  std::lock_guard<std::mutex> guard(lock);
  // Only a record that is still live is followed: a stale or foreign pointer
  // (an instance may have been handed another record) is refused.
  auto it = live.find(static_cast<Registration*>(registration));
  if (it == live.end() || (*it)->instance != instance) return 0;
  delete *it;
  live.erase(it);
  return 1;
}

int TeskInstanceRegistry::getRegisteredCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return int(live.size());
}

}  // namespace TUtils
