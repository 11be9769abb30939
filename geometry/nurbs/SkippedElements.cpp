#include "geometry/nurbs/SkippedElements.h"

#include "framework/base/RegularFile.h"
#include "platform/core/ProgressCallback.h"

namespace TUtils {

void warnSkippedElements(ProgressCallback* log, Plugin& plugin, const char* param, int skipped,
                         const char* expected) {
  if (!log || skipped <= 0) return;
  log->warning("%s: %d element%s not a %s object and %s skipped\n", parameterLabel(plugin, param).c_str(), skipped,
               skipped == 1 ? " is" : "s are", expected, skipped == 1 ? "is" : "are");
}

}  // namespace TUtils
