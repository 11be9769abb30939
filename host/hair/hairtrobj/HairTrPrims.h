// The run-time binding of the hair-primitives library HairTrPrims2011:
// bound the first time it is needed (its eight exports must all be there),
// by path from this plug-in's own folder, so that a same-named library in
// the working or the scene folder is never picked up. A failed binding is
// remembered and not retried until unloadHairPrims. HairInstanceParams is
// the 28-byte record the creators read. The state is process-wide; the
// host thread binds and unbinds, the render thread calls, never at once.
#pragma once
#include <cstddef>

namespace TUtils {
class TRenderInstance;
}

namespace hairtr {

struct HairInstanceParams {
  unsigned char paramFlagA = 0, paramFlagB = 0;
  unsigned char padding[2] = {0, 0};
  float paramColorA[3] = {0, 0, 0};
  float paramColorB[3] = {0, 0, 0};
};
static_assert(sizeof(HairInstanceParams) == 28);
static_assert(offsetof(HairInstanceParams, paramFlagB) == 1 && offsetof(HairInstanceParams, paramColorA) == 4 &&
              offsetof(HairInstanceParams, paramColorB) == 16);

// The file name the library is bound by, beside this plug-in.
constexpr const char* hairPrimsName = "HairTrPrims2011.dll";

bool loadHairPrims();
// Acts only on a bound library: frees it. A failed binding stays failed.
void unloadHairPrims();
bool hairPrimsLoaded();

// setDRA with the path, when the library binds.
void primsSetDRA(const char* path);
// The creators' instance, or null when the library does not bind or the
// creator threw (one message box: text 109 static, 108 moving).
TUtils::TRenderInstance* primsCreateStaticInstance(int index, HairInstanceParams* params, int materialOverride);
TUtils::TRenderInstance* primsCreateMovingInstance(int index, HairInstanceParams* params, int materialOverride);

}  // namespace hairtr
