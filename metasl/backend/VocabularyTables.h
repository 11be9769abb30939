// The back end's numbering of MetaSL's built-in type names (type codes 0 to
// 122, "void" -1, kUserTypeCode for every other name) and of the string
// literals it understands (keyword values 0 to 41, -1 for every other text),
// with the type-code sets the passes test. Both tables are shared by every
// compilation of the process: filled once, on the first lookup of either,
// under the guard of a function-local static (so two compilations starting
// together neither fill twice nor read a half-filled table), then only read,
// without a lock; freed when the library unloads. Names match whole and
// case-sensitively.
#pragma once
#include <cstdint>

namespace quarn {

constexpr int32_t kVoidTypeCode = -1;
// Every type the table does not know, user structures and enumerations included.
constexpr int32_t kUserTypeCode = 123;
constexpr int32_t kNoKeyword = -1;

// The type code of a type name; kUserTypeCode for a name (or null) the table does not hold.
int32_t lookupTypeCode(const char* text);
// The value of a string literal's text; kNoKeyword for any other text (or null).
int32_t lookupKeywordId(const char* text);

bool isSamplerType(int32_t code);       // the texture samplers
bool isSquareMatrixType(int32_t code);  // 2x2, 3x3, 4x4 of float, double, half
bool isOpaqueType(int32_t code);        // strings, shaders, BSDFs, textures, options, iterators...
// A texture sampler code folded to the float sampler of its dimension with
// as many components (color and spectrum: four); every other code unchanged.
int32_t foldSamplerType(int32_t code);

// How many times the tables were filled in this process (1 after any lookup); for tests.
int vocabularyFillCount();

}  // namespace quarn
