/*
 * Words the skipped-elements message with separate singular and plural sentences. The early return
 * comes before the label is built, so a list with nothing to report costs no string work.
 */
#include "geometry/nurbs/SkippedElements.h"

#include "framework/base/RegularFile.h"
#include "platform/core/ProgressCallback.h"

#include <string>

namespace TUtils {

void warnSkippedElements(ProgressCallback* log, Plugin& plugin, const char* param, int skipped,
                         const char* expected) {
  if (!log || skipped <= 0) return;
  const std::string label = parameterLabel(plugin, param);
  if (skipped == 1)
    log->warning("%s: 1 element is not a %s object and is skipped\n", label.c_str(), expected);
  else
    log->warning("%s: %d elements are not %s objects and are skipped\n", label.c_str(), skipped, expected);
}

}  // namespace TUtils
