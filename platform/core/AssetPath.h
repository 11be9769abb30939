// Where the core finds the files a scene names (IES profiles, bitmaps, shader
// files): checkAssetPath resolves a name in place. An absolute name stands as
// it is; a relative one is looked for beside the scene file (the folder the
// renderer sets when it loads the scene), then in the working folder. The
// asset folder is the process's; it is set before a render begins and only
// read while one runs.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <string>

namespace TUtils {

class ProgressCallback;

// True when the name in `path` (a zero-terminated text in a buffer of
// `length` bytes) names an existing file; the buffer then holds the path
// to open. A name found beside the scene is written in its place when the
// longer path fits the buffer (else the next place is tried). Not found:
// false and the buffer as it was. `progress` (may be null) hears nothing
// here: the caller reports a file it cannot open, once.
TESK_CORE_API bool checkAssetPath(char* path, int length, ProgressCallback* progress);

// checkAssetPath of a whole name of any length: the path to open (the name
// itself when it is found nowhere; the reader then reports it).
TESK_CORE_API std::string resolveAssetPath(const char* name);

// The folder relative names are first looked for in (empty: none).
TESK_CORE_API void setAssetFolder(const std::string& folder);
TESK_CORE_API std::string getAssetFolder();

}  // namespace TUtils
