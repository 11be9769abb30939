/*
 * Settles the width a filter is set up with and passes the kernel's address on.
 */
#include "cameras/aafilters/FilterSettings.h"

#include "platform/core/TeskSequenceData.h"

#include <cmath>
#include <cstdio>

namespace TUtils {

float FilterSettings::usableSize(TeskSequenceData& sdata, float defaultSize) {
  evaluateParams();
  // The comparison alone would let infinity through; NaN fails both tests.
  if (std::isfinite(size) && size > 0) return size;
  if (!reported) {
    // Held per plug-in object, so later set-ups fall back silently.
    reported = true;
    const char* name = getPluginName();
    char text[256];
    // snprintf cuts the message to 255 characters if the plug-in's name is long.
    std::snprintf(text, sizeof text, "%s \"%s\": parameter \"size\" is %g, not a width above 0; using %g\n",
                  getPluginDesc() ? getPluginDesc()->getName() : "filter", name ? name : "", double(size),
                  double(defaultSize));
    reportWarning(sdata, text);
  }
  return defaultSize;
}

void FilterSettings::handOn(TeskSequenceData& sdata, ImageFilter& kernel) { sdata.imageFilter = &kernel; }

}  // namespace TUtils
