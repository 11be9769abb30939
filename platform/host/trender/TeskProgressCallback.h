// The renderer for the host's log: host objects write "%s  --  %s" lines
// (object name, text) to the progress object of the render that runs, as
// information, warnings or errors. The renderer's side sets the render's
// progress object at render begin and clears it at render end; host objects
// ask getTeskProgressCallback, which is null when no render runs (nothing is
// written then). One object per process: the renderer for the host is a
// shared library every host library links. Writing is as thread-safe as the
// render's progress object; setting happens outside shading.
#pragma once
#include "platform/host/trender/TRenderApi.h"

namespace TUtils {

class ProgressCallback;

class TRENDER_API TeskProgressCallback {
public:
  void info(const char* object, const char* text);
  void warning(const char* object, const char* text);
  void error(const char* object, const char* text);

  ProgressCallback* progress = nullptr;
};

// The log of the render that runs, or null.
TRENDER_API TeskProgressCallback* getTeskProgressCallback();
// The render's progress object (null: no render runs).
TRENDER_API void setTeskProgress(ProgressCallback* progress);

}  // namespace TUtils
