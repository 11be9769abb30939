// The one warning for the elements of a plug-in list parameter that are not
// objects of the expected class and are skipped: the plug-in, the parameter,
// how many and what was expected. Nothing is written for none or without a log.
#pragma once

class Plugin;

namespace TUtils {

class ProgressCallback;

void warnSkippedElements(ProgressCallback* log, Plugin& plugin, const char* param, int skipped,
                         const char* expected);

}  // namespace TUtils
