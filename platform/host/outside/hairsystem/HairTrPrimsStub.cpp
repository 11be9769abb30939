// A stand-in for the hair-primitives library the hair loader binds at run
// time: the eight exports, of which setDRA and the two ...ByID creators
// report each call to the host's debug output ("prims: ..." lines a test
// reads), and the creators make a render instance that registers nothing.
// Built in variants: HAIRPRIMS_NO_SETDRA leaves setDRA out,
// HAIRPRIMS_THROWS makes both creators throw.
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/trender/TRenderObject.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace {

// The record the loader hands over, as this side reads it.
struct HairInstanceParams {
  unsigned char flagA, flagB;
  unsigned char pad[2];
  float colorA[3], colorB[3];
};
static_assert(sizeof(HairInstanceParams) == 28);
static_assert(offsetof(HairInstanceParams, flagB) == 1 && offsetof(HairInstanceParams, colorA) == 4 &&
              offsetof(HairInstanceParams, colorB) == 16);

class StubInstance : public TUtils::TRenderInstance {};

void* create(const char* kind, int index, const HairInstanceParams* p, int materialOverride) {
  char line[256];
  std::snprintf(line, sizeof line, "prims: %s %d flags %d %d colours %g %g %g / %g %g %g override %d\n", kind, index,
                p ? p->flagA : -1, p ? p->flagB : -1, p ? p->colorA[0] : -1, p ? p->colorA[1] : -1,
                p ? p->colorA[2] : -1, p ? p->colorB[0] : -1, p ? p->colorB[1] : -1, p ? p->colorB[2] : -1,
                materialOverride);
  OutputDebugStringA(line);
#ifdef HAIRPRIMS_THROWS
  throw std::runtime_error("no instance");
#else
  return static_cast<TUtils::TRenderInstance*>(new StubInstance);
#endif
}

}  // namespace

#define PRIMS_EXPORT extern "C" __attribute__((visibility("default")))

PRIMS_EXPORT void* createHairVoxelPrimitive() { return nullptr; }
PRIMS_EXPORT void* createHairVoxelPrimitives() { return nullptr; }
PRIMS_EXPORT void* createHairStaticRenderInstance() { return nullptr; }
PRIMS_EXPORT int importDRA(const char*) { return 0; }
PRIMS_EXPORT int releaseDRA() { return 0; }
#ifndef HAIRPRIMS_NO_SETDRA
PRIMS_EXPORT int setDRA(const char* path) {
  char line[400];
  std::snprintf(line, sizeof line, "prims: setDRA %s\n", path ? path : "(null)");
  OutputDebugStringA(line);
  return 1;
}
#endif
// The record comes as an untyped pointer: the two sides declare it each.
PRIMS_EXPORT void* createHairStaticRenderInstanceByID(int index, void* p, int materialOverride) {
  return create("static", index, static_cast<const HairInstanceParams*>(p), materialOverride);
}
PRIMS_EXPORT void* createHairMovingRenderInstanceByID(int index, void* p, int materialOverride) {
  return create("moving", index, static_cast<const HairInstanceParams*>(p), materialOverride);
}
