// The per-frame names of pre-pass map files: the frame number, "%04i",
// put before the name's extension. Names are built into the 512-byte
// buffers the owners keep; a longer name is cut there, never overrun.
#pragma once

namespace TUtils {

class ProgressCallback;

// The size of a map file name, its terminating zero included.
inline constexpr int sssFileNameBytes = 512;

// Writes `path` with `text` put before its extension into `out` (`size`
// bytes, terminated): the path is scanned backwards from its last
// character to its second for '.', '/' or '\\'; when the first of these is
// a '.', the text goes before it, else at the end. Answers false when the
// result was cut to fit.
bool insertBeforeExtension(const char* path, const char* text, char* out, int size);

// The file name of `frame` for the template `name` (null: empty) into
// `out` (sssFileNameBytes): with `rtMode` the name itself, else the frame
// number put before the extension. A name cut to fit says so once through
// `log` (may be null), naming `owner`.
void sssFrameFileName(const char* name, int frame, bool rtMode, char* out, ProgressCallback* log, const char* owner);

}  // namespace TUtils
