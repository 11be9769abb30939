// The core's registry of the render instances that take part in the current
// frame. An instance registers in its per-frame set-up and gives back, when
// it clears, the registration record it was handed. Safe to call from several
// set-up threads at once.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"

#include <mutex>
#include <unordered_set>

namespace TUtils {

class TeskStaticGeometry;

class TESK_CORE_API TeskInstanceRegistry : public PluginBase {
public:
  TeskInstanceRegistry();
  ~TeskInstanceRegistry() override;
  // A new registration record for the instance (never null for a non-null instance).
  virtual void* registerInstance(TeskStaticGeometry* instance);
  // Drops the record; 1 when it was this instance's live record, else 0.
  virtual int unregisterInstance(TeskStaticGeometry* instance, void* registration);
  int getRegisteredCount() const;

private:
  struct Registration {
    TeskStaticGeometry* instance;
  };
  mutable std::mutex lock;
  std::unordered_set<Registration*> live;
};

}  // namespace TUtils
