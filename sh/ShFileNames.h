// The frame-number rules of the transfer files' names: an animated bake
// appends the frame as "%04i" to its output base (C:\temp at frame 7 writes
// C:\temp0007.trsh, .xml and .obj), and the relight takes such a name apart
// again and compares names by their last path component. Plain functions.
#pragma once
#include "framework/base/CharString.h"

namespace TUtils {

// Appends the frame number, at least four digits, zero-padded, to `path`.
void appendFrameNumber(CharString& path, int frame);

// Cuts a name ending in four digits and a five-character extension
// (shot0012.trsh): when it is longer than 8 characters and the four before
// its last five are digits, it is cut before those digits and the answer is
// true; otherwise its last five characters are cut and the answer is false.
// A name shorter than five characters is left as it is (false).
bool stripFrameSuffix(CharString& name);

// Whether a and b agree from their last characters backwards, up to the
// first slash or backslash of a or the start of either name.
bool sameFileName(const char* a, const char* b);

}  // namespace TUtils
