// A stand-in for the hair-primitives library the hair loader binds at run
// time: the eight exports, of which setDRA and the two ...ByID creators
// report each call to the host's debug output ("prims: ..." lines a test
// reads). A created instance renders one fixed strand: a short camera-facing
// streak whose root sits at x = strandSpacing * (index - 1.5) on a line
// below the origin, leaning a little to +x, shaded flat from colour A at
// the root to colour B at the tip (no light: the picture shows the record's
// colours themselves). Built in variants: HAIRPRIMS_NO_SETDRA leaves setDRA
// out, HAIRPRIMS_THROWS makes both creators throw.
#include "framework/Shadeable.h"
#include "geometry/particles/ParticleChild.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/trender/HostShadeData.h"
#include "platform/host/trender/OneLeafPrimitive.h"
#include "platform/host/trender/TRenderObject.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

using namespace TUtils;

// The record the loader hands over, as this side reads it.
struct HairInstanceParams {
  unsigned char flagA, flagB;
  unsigned char pad[2];
  float colorA[3], colorB[3];
};
static_assert(sizeof(HairInstanceParams) == 28);
static_assert(offsetof(HairInstanceParams, flagB) == 1 && offsetof(HairInstanceParams, colorA) == 4 &&
              offsetof(HairInstanceParams, colorB) == 16);

// The fixed strand of instance `index`, in world units.
constexpr float strandSpacing = 0.5f, strandRootY = -0.6f, strandLength = 1.2f, strandHalfWidth = 0.06f,
                strandLean = 0.15f;

// Flat colour along the strand: A at the root, B at the tip; opaque.
class StrandShader : public Shadeable {
public:
  Color root, tip;
  void shade(TeskContext& rc) override {
    rc.mtlresult.transparency = Color(0.0f);
    rc.mtlresult.alpha = Color(1.0f);
    rc.mtlresult.alphaTransparency = Color(0.0f);
    if (rc.rayFlags & rayFlagShadow) {
      rc.mtlresult.color = Color(0.0f);
      return;
    }
    const float along = std::clamp(rc.rayresult.bary.x, 0.0f, 1.0f);
    rc.mtlresult.color = root * (1 - along) + tip * along;
  }
  bool opaqueToShadows(TeskContext&) override { return true; }
};

class StubInstance : public TRenderInstance {
public:
  StubInstance(int index, const HairInstanceParams* p) : index(index) {
    if (!p) return;
    shader.root = Color(p->colorA[0], p->colorA[1], p->colorA[2]);
    shader.tip = Color(p->colorB[0], p->colorB[1], p->colorB[2]);
  }
  void renderEnd(TeskCore* c) override {
    TRenderInstance::renderEnd(c);
    strand.reset();
  }
  int compileGeometry(TeskCore* c) override {
    strand.reset();
    shadeData.bind(this, &shader);
    still.bind(this);
    if (!c || !coreInstance || !c->getSequenceData().rayServer) return 0;
    const TeskCoreFrameData& fd = c->getFrameData();
    const TracePoint root(strandSpacing * (float(index) - 1.5f), strandRootY, 0);
    ParticleChildEnd e;
    e.point = Vector(float(root.x - fd.sceneOffset.x), float(root.y - fd.sceneOffset.y),
                     float(root.z - fd.sceneOffset.z));
    e.dir = Vector(strandLean, 1, 0);
    e.length = strandLength;
    e.size = strandHalfWidth;
    e.view = Vector(float(fd.cameraPos.x - root.x), float(fd.cameraPos.y - root.y), float(fd.cameraPos.z - root.z));
    strand = std::make_unique<OneLeafPrimitive<StaticStreak, ParticleChildEnd>>(e, ParticleChildEnd{}, 0, 0,
                                                                                 &shadeData, &still, &shadeData);
    HostRayServer* server = c->getSequenceData().rayServer;
    return server->addStaticOnDemand(strand.get(), 0, server->getCurrentId());
  }

private:
  int index;
  StrandShader shader;
  ShadeData shadeData;
  ShadeInstance<0> still;
  std::unique_ptr<GenericPrimitive> strand;
};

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
  return static_cast<TRenderInstance*>(new StubInstance(index, p));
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
