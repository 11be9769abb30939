// Lines that several BRDF plug-ins write for the core's real-time renderer:
// whole lines into a ShaderSource, a texture's description or constant
// colour, a colour input's OpenCL between its BEGIN and END comments, and
// the normal preamble of an initBRDF fragment. Generated identifiers carry
// only the plug-in id, printed unsigned; scene names go only into comments,
// made safe by the caller (commentSafe).
//
// Plain functions; one thread at a time per source.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class ShaderSource;
class OCLData;
class TextureInterface;
class TextureFloatInterface;

// `text` and a newline.
void rtLine(ShaderSource& source, const char* text);
// printf and a newline.
void rtLinef(ShaderSource& source, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The texture's "color" description, "bitmap_mult <mult>" and "blendColor",
// or "color r g b" of `c` when the texture has no real-time part.
void rtDescribedColor(ShaderSource& source, OCLData* extra, TextureInterface* texture, float mult, const Color& c);

// The one-sided surface's block: "subtex", "bitmap -976", "compatibility_with 1".
void rtOneSidedBlock(ShaderSource& source);

// A glossiness: `label` and "float <g>" without a texture; `label` and the
// texture's "float" description; nothing for a texture without a real-time
// part.
void rtDescribedFloat(ShaderSource& source, OCLData* extra, const char* label, TextureFloatInterface* texture,
                      float g);

// "// <plugin> <id>: BEGIN "<what>"", the texture's OpenCL for `result`
// (one level deeper) or `result` = the constant `c`, then the END line.
// False, with nothing written, for a texture without a real-time part.
// With `oneMinus` the texture's colour is turned into 1 - colour.
bool rtInputColor(ShaderSource& source, OCLData* extra, const char* plugin, unsigned id, const char* what,
                  TextureInterface* texture, const Color& c, const char* result, bool oneMinus = false);

// The normals of an initBRDF fragment: backSide_<id> ... gnormal_<id>,
// flipped for a back side seen by a transparency shadow ray or a two-sided
// surface (hasRefraction and doubleSided 0).
void rtNormalPreamble(ShaderSource& source, unsigned id);

}  // namespace TUtils
