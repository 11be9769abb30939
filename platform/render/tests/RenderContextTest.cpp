// The render loop's context without a scene: the volume stack that children
// carry through surfaces, and the depth limits of spawning; then with a ray
// server of surfaces that shade themselves: shadow opacity and camera rays.
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskVolume.h"
#include "platform/render/RenderContext.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

// The flags of a mirror's and of a diffuse BSDF's children.
constexpr unsigned mirror = rayFlagSeesEnvironment | rayFlagReflection;
constexpr unsigned diffuse = rayFlagSeesEnvironment | rayFlagGI;

// A hit at the origin by a ray along -z, on the front or the back of the
// surface (its own normals +z or -z).
RenderContext* hitContext(RenderThread& thread, TeskVolume* volume, bool backFace) {
  RenderContext* c = thread.cameraRay(TracePoint(0, 0, 1), Vector(0, 0, -1));
  c->hitFlags = hitFlagSurface;
  c->rayresult.hitPoint = TracePoint(0, 0, 0);
  c->rayresult.normal = c->rayresult.gnormal = Vector(0, 0, backFace ? -1.0f : 1.0f);
  c->rayresult.backFace = backFace;
  c->currentVolume = volume;
  return c;
}

TEST(RenderContextTest, ChildrenEnterAndLeaveTheVolumesOfTheSurfacesTheyCross) {
  TeskVolume outer, glass;
  struct Case {
    const char* what;
    bool backFace;
    float dirZ;  // of the child: < 0 through the surface, > 0 back to the side it came from
    int before;  // volumes on the parent's stack: 0 none, 1 outer, 2 outer and glass
    TeskVolume* inside;    // expected: the volume the child travels in
    TeskVolume* enclosing; // expected: the one around it
  } cases[] = {
      {"entering from the front", false, -1, 1, &glass, &outer},
      {"reflected off the front", false, 1, 1, &outer, nullptr},
      {"leaving through the back", true, -1, 2, &outer, nullptr},
      {"reflected inside", true, 1, 2, &glass, &outer},
  };
  RenderFrame frame;
  RenderThread thread(frame, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderContext* parent = hitContext(thread, &glass, c.backFace);
    if (c.before >= 1) parent->volumes[parent->volumeCount++] = &outer;
    if (c.before >= 2) parent->volumes[parent->volumeCount++] = &glass;
    TeskContext* child = parent->newSpawnContext(rayKindReflection, Color(1.0f), mirror, Vector(0, 0, 1));
    ASSERT_NE(child, nullptr);
    child->rayDir = Vector(0, 0, c.dirZ);
    child->trace();  // no ray server: a miss, after the child has taken its volumes
    EXPECT_EQ(child->getVolumeStack(nullptr), c.inside);
    EXPECT_EQ(child->volume, c.inside);
    EXPECT_EQ(child->getVolumeStack(c.inside), c.enclosing);
    parent->releaseContext(child);
    thread.release(parent);
  }
}

TEST(RenderContextTest, SpawningStopsAtTheRayAndDiffuseDepthLimits) {
  RenderFrame frame;
  frame.options.maxDepth = 2;
  frame.maxGIDepth = 1;
  RenderThread thread(frame, 0);
  struct Case {
    int rayDepth, giDepth;
    unsigned flags;
    bool spawns;
  } cases[] = {{0, 0, mirror, true}, {1, 0, mirror, true}, {2, 0, mirror, false},
               {0, 0, diffuse, true}, {1, 1, diffuse, false}, {1, 1, mirror, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.rayDepth) + ", diffuse depth " + std::to_string(c.giDepth) +
                 ", flags " + std::to_string(c.flags));
    RenderContext* parent = hitContext(thread, nullptr, false);
    parent->rayDepth = c.rayDepth;
    parent->giDepth = c.giDepth;
    TeskContext* child = parent->newSpawnContext(rayKindGlossy, Color(0.5f), c.flags, Vector(0, 0, 1));
    EXPECT_EQ(child != nullptr, c.spawns);
    if (child) {
      EXPECT_EQ(child->rayDepth, c.rayDepth + 1);
      EXPECT_EQ(child->giDepth, c.giDepth + ((c.flags & rayFlagGI) ? 1 : 0));
      EXPECT_EQ(child->pathMultiplier.r, 0.5f);
    }
    parent->releaseContext(child);
    thread.release(parent);
  }
}

}  // namespace

// A context taken again from the arena is as blank as a new one in every
// field its next ray reads before writing it: each case spoils one field of
// a used context and compares the next taker's value with a fresh context's.
TEST(RenderContextTest, AContextTakenAgainStartsBlank) {
  RenderFrame frame;
  RenderThread thread(frame, 0);
  const RenderContext fresh;
  TeskVolume volume;
  int dummy = 0;
  struct Case {
    const char* field;
    void (*spoil)(RenderContext&, TeskVolume*, void*);
    bool (*same)(const RenderContext&, const RenderContext&);
  } cases[] = {
      {"hit", [](RenderContext& c, TeskVolume*, void* p) {
         c.rayresult.distance = 3;
         c.rayresult.backFace = 1;
         c.rayresult.shadeData = static_cast<TeskShadeData*>(p);
         c.rayresult.dPdx = Vector(1, 2, 3);
       },
       [](const RenderContext& a, const RenderContext& b) {
         return a.rayresult.distance == b.rayresult.distance && a.rayresult.backFace == b.rayresult.backFace &&
                a.rayresult.shadeData == b.rayresult.shadeData && a.rayresult.dPdx.x == b.rayresult.dPdx.x;
       }},
      {"hit flags and tags", [](RenderContext& c, TeskVolume*, void*) {
         c.hitFlags = hitFlagSurface;
         c.hitTag = 7;
         c.skipTag = 9;
         c.shadeStamp = 5;
       },
       [](const RenderContext& a, const RenderContext& b) {
         return a.hitFlags == b.hitFlags && a.hitTag == b.hitTag && a.skipTag == b.skipTag &&
                a.shadeStamp == b.shadeStamp;
       }},
      {"material result", [](RenderContext& c, TeskVolume*, void*) { c.mtlresult.transparency = Color(0.5f); },
       [](const RenderContext& a, const RenderContext& b) {
         return a.mtlresult.transparency.g == b.mtlresult.transparency.g;
       }},
      {"path", [](RenderContext& c, TeskVolume*, void* p) {
         c.rayDepth = c.giDepth = 2;
         c.rayFlags = rayFlagShadow;
         c.rayType = rayKindGlossy;
         c.rayMax = 4;
         c.pathMultiplier = c.colorMultiplier = c.spawnFilter = Color(0.25f);
         c.sampleProbability = 3;
         c.transparencyLevel = 4;
         c.parent = c.spawner = static_cast<RenderContext*>(p);
       },
       [](const RenderContext& a, const RenderContext& b) {
         return a.rayDepth == b.rayDepth && a.giDepth == b.giDepth && a.rayFlags == b.rayFlags &&
                a.rayType == b.rayType && a.rayMax == b.rayMax && a.pathMultiplier.r == b.pathMultiplier.r &&
                a.colorMultiplier.r == b.colorMultiplier.r && a.spawnFilter.r == b.spawnFilter.r &&
                a.sampleProbability == b.sampleProbability && a.transparencyLevel == b.transparencyLevel &&
                a.parent == b.parent && a.spawner == b.spawner;
       }},
      {"volumes", [](RenderContext& c, TeskVolume* v, void*) {
         c.volumes[c.volumeCount++] = v;
         c.volume = c.currentVolume = v;
       },
       [](const RenderContext& a, const RenderContext& b) {
         return a.volumeCount == b.volumeCount && a.volume == b.volume && a.currentVolume == b.currentVolume;
       }},
      {"shadow", [](RenderContext& c, TeskVolume*, void*) {
         c.shadowRayPrepared = true;
         c.shadowOpacity = c.shadowLightColor = Color(1.0f);
         c.shadowEnd = 0.5;
       },
       [](const RenderContext& a, const RenderContext& b) {
         return a.shadowRayPrepared == b.shadowRayPrepared && a.shadowOpacity.r == b.shadowOpacity.r &&
                a.shadowLightColor.r == b.shadowLightColor.r && a.shadowEnd == b.shadowEnd;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    RenderContext* used = thread.acquire();
    c.spoil(*used, &volume, &dummy);
    thread.release(used);
    RenderContext* again = thread.acquire();
    ASSERT_EQ(again, used);  // the arena's context, not a new one
    EXPECT_TRUE(c.same(*again, fresh));
    EXPECT_EQ(again->thread, &thread);
    thread.release(again);
  }
}

// Surfaces that shade themselves (a generator whose shade data names a
// Shadeable, as a visible light's emitter does) in the frame's ray server.
namespace {

// A square at height z over the origin, 2 wide, that answers a set result
// to every ray and records the context it shaded.
class SelfShadedSquare : public GeometryGenerator, public TeskShadeData {
public:
  class Shader : public Shadeable {
  public:
    void shade(TeskContext& rc) override {
      rc.mtlresult = result;
      lastParent = rc.parent;
      lastFlags = rc.rayFlags;
      calls++;
    }
    ShadeResult result;
    TeskContext* lastParent = nullptr;
    unsigned lastFlags = 0;
    int calls = 0;
  };

  void addTo(RayServerInterface& server, float z) {
    const float a[9] = {-1, -1, z, 1, -1, z, 1, 1, z}, b[9] = {-1, -1, z, 1, 1, z, -1, 1, z};
    const int first = server.reserveIds(2);
    server.addStaticTriangle(this, first, a);
    server.addStaticTriangle(this, first + 1, b);
  }
  int setupHit(const RayRecord& hit, IntersectionData& info) override {
    info.primitive = hit.hit.primitive;
    info.shadeData = this;
    const double t = hit.hit.distance;
    info.distance = t;
    info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                               hit.origin[2] + t * hit.direction[2]);
    info.normal = info.gnormal = Vector(0, 0, 1);
    return 1;
  }
  Shadeable* getShadeable() override { return &shader; }

  Shader shader;
};

ShadeResult resultOf(float color, float transparency, float alpha) {
  ShadeResult r;
  r.color = Color(color);
  r.transparency = Color(transparency);
  r.alpha = Color(alpha);
  r.alphaTransparency = Color(transparency);
  return r;
}

}  // namespace

TEST(RenderContextTest, ShadowRaysTakeTheirOpacityFromWhatTheyShade) {
  struct Case {
    const char* what;
    ShadeResult result;
    float opacity;
  } cases[] = {
      {"an opaque surface", resultOf(0, 0, 1), 1},
      {"a light's own emitter for its own rays: all four 0", resultOf(0, 0, 0), 0},
      {"a half transparent surface", resultOf(0, 0.5f, 0.5f), 0.5f},
      {"a transparent surface", resultOf(0, 1, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TeskRaycast::DefaultRayServer server;
    SelfShadedSquare square;
    square.shader.result = c.result;
    square.addTo(server, 1);
    ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
    RenderFrame frame;
    frame.server = &server;
    RenderThread thread(frame, 0);
    RenderContext* point = hitContext(thread, nullptr, false);
    TeskContext* shadow = point->spawnShadowContext(2, Color(1.0f), rayFlagShadow, Vector(0, 0, 1));
    ASSERT_NE(shadow, nullptr);
    shadow->traceShadowRay(TraceRay(TracePoint(0, 0, 0), Vector(0, 0, 2)), 0, 1, &point->rayresult);
    EXPECT_FLOAT_EQ(shadow->shadowOpacity.g, c.opacity);
    EXPECT_EQ(square.shader.calls, 1);
    EXPECT_EQ(square.shader.lastParent, point) << "the shaded hit's parent is the point the shadow ray leaves";
    EXPECT_TRUE(square.shader.lastFlags & rayFlagShadow);
    point->releaseShadowContext(shadow);
    thread.release(point);
    server.freeMem();
    server.clear();
  }
}

TEST(RenderContextTest, CameraRaysCountAsUnsampledAndSeeWhatShadesItself) {
  TeskRaycast::DefaultRayServer server;
  SelfShadedSquare square;
  square.shader.result = resultOf(0.25f, 0, 1);
  square.addTo(server, -1);
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
  RenderFrame frame;
  frame.server = &server;
  RenderThread thread(frame, 0);
  RenderContext* ray = thread.cameraRay(TracePoint(0, 0, 1), Vector(0, 0, -1));
  EXPECT_EQ(ray->sampleProbability, 1e18f);
  EXPECT_FLOAT_EQ(ray->trace().r, 0.25f);
  EXPECT_EQ(square.shader.calls, 1);
  thread.release(ray);
  server.freeMem();
  server.clear();
}
