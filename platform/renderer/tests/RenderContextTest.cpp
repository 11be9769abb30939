// The render loop's context without a scene: the volume stack that children
// carry through surfaces, the depth limits of spawning and the environment
// override along a path; then with a ray server of surfaces that shade
// themselves: shadow opacity, camera rays and their hits' differentials and normals.
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskConstantTexture.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskVolume.h"
#include "platform/renderer/RenderContext.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <string>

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

// The highest priority along a path wins (at equal priority the later
// override); a null texture or one switched off changes nothing. A child
// ray that leaves the scene sees the path's override; one a child sets is
// its own and its children's, never its parent's.
TEST(RenderContextTest, TheEnvironmentOverrideOfTheHighestPriorityWins) {
  ConstantColorTexture a, b, c;
  a.value = AColor(Color(1, 0, 0), 1);
  b.value = AColor(Color(0, 1, 0), 1);
  c.value = AColor(Color(0, 0, 1), 1);
  struct Override {
    TextureInterface* texture;
    int priority;
    bool on;
  };
  struct Case {
    const char* label;
    std::vector<Override> set;
    const ConstantColorTexture* seen;  // null: the environment (black here)
  } cases[] = {
      {"none", {}, nullptr},
      {"one", {{&a, 5, true}}, &a},
      {"one of the lowest priority", {{&a, noEnvironmentPriority, true}}, &a},
      {"a lower priority after it: the first stays", {{&a, 5, true}, {&b, 3, true}}, &a},
      {"an equal priority after it: the later", {{&a, 5, true}, {&b, 5, true}}, &b},
      {"a higher priority after it: the later", {{&a, 5, true}, {&b, 7, true}}, &b},
      {"a negative priority after none", {{&a, -4, true}}, &a},
      {"null changes nothing", {{&a, 5, true}, {nullptr, 9, true}}, &a},
      {"off changes nothing", {{&a, 5, true}, {&b, 9, false}}, &a},
      {"off alone sets nothing", {{&b, 9, false}}, nullptr},
      {"higher, then lower", {{&a, 5, true}, {&b, 7, true}, {&c, 6, true}}, &b},
  };
  RenderFrame frame;
  RenderThread thread(frame, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    RenderContext* parent = hitContext(thread, nullptr, false);
    for (const Override& o : k.set) parent->setEnvironmentOverride(o.texture, o.priority, o.on);
    EXPECT_EQ(parent->envOverride, k.seen);
    TeskContext* child = parent->newSpawnContext(rayKindReflection, Color(1.0f), mirror, Vector(0, 0, 1));
    ASSERT_NE(child, nullptr);
    child->rayDir = Vector(0, 0, 1);
    const Color seen = child->trace();  // no ray server: a miss
    const Color expected = k.seen ? k.seen->value.color : Color(0.0f);
    EXPECT_EQ(seen, expected);
    parent->releaseContext(child);
    thread.release(parent);
  }

  RenderContext* parent = hitContext(thread, nullptr, false);
  parent->setEnvironmentOverride(&a, 5, true);
  TeskContext* child = parent->newSpawnContext(rayKindReflection, Color(1.0f), mirror, Vector(0, 0, 1));
  ASSERT_NE(child, nullptr);
  child->setEnvironmentOverride(&b, 4, true);
  EXPECT_EQ(child->envOverride, &a) << "lower than the path's";
  child->setEnvironmentOverride(&c, 6, true);
  EXPECT_EQ(child->envOverride, &c);
  EXPECT_EQ(parent->envOverride, &a) << "the child's override reached its parent";
  static_cast<RenderContext*>(child)->hitFlags = hitFlagSurface;
  TeskContext* grandchild = child->newSpawnContext(rayKindReflection, Color(1.0f), mirror, Vector(0, 0, 1));
  ASSERT_NE(grandchild, nullptr);
  grandchild->rayDir = Vector(0, 0, 1);
  EXPECT_EQ(grandchild->trace(), c.value.color);
  child->releaseContext(grandchild);
  parent->releaseContext(child);
  thread.release(parent);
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
      {"origin differentials, channel flags and environment override", [](RenderContext& c, TeskVolume*, void* p) {
         c.rayOrgDx = Vector(0.5f, 0, 0);
         c.rayOrgDy = Vector(0, 0.5f, 0);
         c.rayDirDx = Vector(0.25f, 0, 0);
         c.channelFlags = channelFlagAllChannels;
         c.envOverride = static_cast<TextureInterface*>(p);
         c.envPriority = 3;
       },
       [](const RenderContext& a, const RenderContext& b) {
         return a.rayOrgDx == b.rayOrgDx && a.rayOrgDy == b.rayOrgDy && a.rayDirDx == b.rayDirDx &&
                a.channelFlags == b.channelFlags && a.envOverride == b.envOverride && a.envPriority == b.envPriority;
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
  // A child spawned again takes its context without the reset of what its
  // spawner hands on: every other field as blank as the first child's.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ", spawned");
    RenderThread spawning(frame, 0);
    RenderContext* parent = spawning.acquire();
    parent->hitFlags = hitFlagSurface;
    auto spawn = [&] {
      return static_cast<RenderContext*>(parent->newSpawnContext(rayKindGlossy, Color(0.5f), rayFlagGI, Vector(0, 0, 1)));
    };
    RenderContext* first = spawn();
    ASSERT_NE(first, nullptr);
    const RenderContext asSpawned = *first;
    c.spoil(*first, &volume, &dummy);
    spawning.release(first);
    RenderContext* again = spawn();
    ASSERT_EQ(again, first);
    EXPECT_TRUE(c.same(*again, asSpawned));
    spawning.release(again);
    spawning.release(parent);
  }
}

// Surfaces that shade themselves (a generator whose shade data names a
// Shadeable, as a visible light's emitter does) in the frame's ray server.
namespace {

// A square at height z over the origin, 2 wide, facing +z, that is its own
// hits' shade data; its hits report `normal` and `gnormal` as they are.
class Square : public GeometryGenerator, public TeskShadeData {
public:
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
    info.normal = normal;
    info.gnormal = gnormal;
    return 1;
  }
  Vector normal{0, 0, 1}, gnormal{0, 0, 1};
};

// A square that answers a set result to every ray and records the context
// it shaded.
class SelfShadedSquare : public Square {
public:
  class Shader : public Shadeable {
  public:
    void shade(TeskContext& rc) override {
      rc.mtlresult = result;
      lastParent = rc.parent;
      lastFlags = rc.rayFlags;
      calls++;
    }
    bool opaqueToShadows(TeskContext&) override { return saysOpaque; }
    ShadeResult result;
    bool saysOpaque = false;  // what it answers before shading
    TeskContext* lastParent = nullptr;
    unsigned lastFlags = 0;
    int calls = 0;
  };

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

// A frame whose ray server holds one self-shaded square at height z,
// answering `result`.
struct SquareFrame {
  SquareFrame(float z, const ShadeResult& result) {
    square.shader.result = result;
    square.addTo(server, z);
    built = server.build(1, nullptr, nullptr, nullptr) == 1;
    frame.server = &server;
  }
  ~SquareFrame() {
    server.freeMem();
    server.clear();
  }
  TeskRaycast::DefaultRayServer server;
  SelfShadedSquare square;
  RenderFrame frame;
  bool built = false;
};

// A hit's position differentials: the origin differentials plus the
// direction differentials carried to the hit, onto the surface's plane (the
// square at z = -1, met from z = 1). A pinhole camera's rays move only
// their direction, an orthographic view's only their origin.
TEST(RenderContextTest, HitDifferentialsFollowTheRaysOriginAndDirection) {
  SquareFrame scene(-1, resultOf(0.25f, 0, 1));
  ASSERT_TRUE(scene.built);
  RenderThread thread(scene.frame, 0);
  struct Case {
    const char* label;
    Vector dir, orgDx, dirDx, orgDy, dirDy, expectedDx, expectedDy;
  } cases[] = {
      {"pinhole: direction only", Vector(0, 0, -1), Vector(), Vector(0.05f, 0, 0), Vector(), Vector(),
       Vector(0.1f, 0, 0), Vector()},
      {"orthographic: origin only", Vector(0, 0, -1), Vector(0.1f, 0, 0), Vector(), Vector(0, -0.1f, 0), Vector(),
       Vector(0.1f, 0, 0), Vector(0, -0.1f, 0)},
      {"both", Vector(0, 0, -1), Vector(0.1f, 0, 0), Vector(0.05f, 0, 0), Vector(), Vector(), Vector(0.2f, 0, 0),
       Vector()},
      {"an oblique ray, the origin moved off the plane: along the ray onto it", Vector(0.28f, 0, -0.96f),
       Vector(0, 0, 0.1f), Vector(), Vector(), Vector(), Vector(0.1f * 0.28f / 0.96f, 0, 0), Vector()},
      {"no differentials (a diffuse child's ray): the hit does not move", Vector(0.28f, 0, -0.96f), Vector(),
       Vector(), Vector(), Vector(), Vector(), Vector()},
      {"only the direction's y differential", Vector(0, 0, -1), Vector(), Vector(), Vector(), Vector(0, 0.05f, 0),
       Vector(), Vector(0, 0.1f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenderContext* ray = thread.cameraRay(TracePoint(0, 0, 1), c.dir);
    ray->rayOrgDx = c.orgDx;
    ray->rayOrgDy = c.orgDy;
    ray->rayDirDx = c.dirDx;
    ray->rayDirDy = c.dirDy;
    ray->trace();
    ASSERT_EQ(ray->hitFlags & hitFlagSurface, hitFlagSurface);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(ray->rayresult.dPdx[k], c.expectedDx[k], 1e-6f) << "axis " << k;
      EXPECT_NEAR(ray->rayresult.dPdy[k], c.expectedDy[k], 1e-6f) << "axis " << k;
    }
    thread.release(ray);
  }
}

// A hit's second hit point, where a refraction goes on from, is the hit
// point on either side of the surface; a child started there through the
// surface or back from it does not meet the surface it leaves.
TEST(RenderContextTest, ChildrenLeaveFromTheSecondHitPoint) {
  SquareFrame scene(-1, resultOf(0.25f, 0, 1));
  ASSERT_TRUE(scene.built);
  RenderThread thread(scene.frame, 0);
  for (float from : {1.0f, -3.0f}) {
    SCOPED_TRACE(from > 0 ? "front" : "back");
    RenderContext* ray = thread.cameraRay(TracePoint(0.25, 0.5, from), Vector(0, 0, from > 0 ? -1.0f : 1.0f));
    ASSERT_EQ(ray->findNearestHit(), 1);
    const TracePoint& p = ray->rayresult.secondHitPoint;
    EXPECT_EQ(p.x, 0.25);
    EXPECT_EQ(p.y, 0.5);
    EXPECT_EQ(p.z, ray->rayresult.hitPoint.z);
    EXPECT_NEAR(p.z, -1, 1e-12);
    for (float dz : {-1.0f, 1.0f}) {
      TeskContext* child = ray->newSpawnContext(rayKindCamera, Color(1.0f), rayFlagRefraction, Vector(0, 0, dz));
      ASSERT_NE(child, nullptr);
      child->rayOrigin = p;
      child->rayDir = normalize(Vector(0.1f, 0, dz));
      EXPECT_EQ(child->findNearestHit(), 0) << "direction z " << dz;
      ray->releaseContext(child);
    }
    thread.release(ray);
  }
}

// The hit's normals come out unit whatever length the generator reported
// them at (a tiny or a huge triangle's unnormalised cross product), the
// geometric one standing in for a smooth one it lacks and the smooth one or
// the way back along the ray for a geometric one it lacks.
TEST(RenderContextTest, HitNormalsComeOutUnitOrStandIns) {
  SquareFrame scene(-1, resultOf(0.25f, 0, 1));
  ASSERT_TRUE(scene.built);
  RenderThread thread(scene.frame, 0);
  const Vector up(0, 0, 1), tilted(0.6f, 0, 0.8f);
  struct Case {
    const char* label;
    Vector gnormal, normal, expectedG, expectedN;
  } cases[] = {
      {"unit", up, tilted, up, tilted},
      {"lengths below 1e-18", up * 5e-19f, tilted * 3e-19f, up, tilted},
      {"lengths near the float square's limit", up * 4e18f, tilted * 1e19f, up, tilted},
      {"a geometric normal whose square overflows: the smooth one", up * 1e30f, tilted, tilted, tilted},
      {"no smooth normal: the geometric one", up * 2.0f, Vector(), up, up},
      {"no geometric normal: the smooth one", Vector(), tilted * 5.0f, tilted, tilted},
      {"neither: back along the ray", Vector(), Vector(), up, up},
      {"a smooth normal behind the surface turns", up, Vector(0, 0, -3), up, up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    scene.square.gnormal = c.gnormal;
    scene.square.normal = c.normal;
    RenderContext* ray = thread.cameraRay(TracePoint(0, 0, 1), Vector(0, 0, -1));
    ASSERT_EQ(ray->findNearestHit(), 1);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(ray->rayresult.gnormal[k], c.expectedG[k], 1e-6f) << "axis " << k;
      EXPECT_NEAR(ray->rayresult.normal[k], c.expectedN[k], 1e-6f) << "axis " << k;
    }
    EXPECT_EQ(ray->rayresult.backFace, 0);
    thread.release(ray);
  }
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
    SquareFrame scene(1, c.result);
    ASSERT_TRUE(scene.built);
    SelfShadedSquare& square = scene.square;
    RenderThread thread(scene.frame, 0);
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
  }
}

TEST(RenderContextTest, CameraRaysCountAsUnsampledAndSeeWhatShadesItself) {
  SquareFrame scene(-1, resultOf(0.25f, 0, 1));
  ASSERT_TRUE(scene.built);
  RenderThread thread(scene.frame, 0);
  RenderContext* ray = thread.cameraRay(TracePoint(0, 0, 1), Vector(0, 0, -1));
  EXPECT_EQ(ray->sampleProbability, 1e18f);
  EXPECT_FLOAT_EQ(ray->trace().r, 0.25f);
  EXPECT_EQ(scene.square.shader.calls, 1);
  thread.release(ray);
}

namespace {

// A BSDF provider that gives no BSDF (the hit stays opaque black) and counts
// how often it was asked for one.
class CountingProvider : public BSDFInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  BSDFSampler* newBSDF(TeskContext&, int, void*) override {
    calls++;
    return nullptr;
  }
  void deleteBSDF(TeskContext&, BSDFSampler*, void*) override {}
  bool opaqueToShadows() override { return saysOpaque; }
  bool saysOpaque = false;
  int calls = 0;
};

// A square whose shade data cannot shade: the core shades it through the
// shade data's BSDF provider, else through the default one.
class ProviderSquare : public Square {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BSDF && provider) return provider;
    return Square::getInterface(id);
  }
  BSDFInterface* provider = nullptr;
};

}  // namespace

// A shadow ray whose first surface says it is opaque to shadows ends there
// unshaded; every other one shades what it meets, and the answers are those
// the shading gives: all blocked and nothing seen behind an opaque surface,
// the transparencies' product behind the others.
TEST(RenderContextTest, ShadowRaysEndUnshadedOnlyAtSurfacesOpaqueToShadows) {
  struct Case {
    const char* what;
    float shadedZ;  // the self-shaded square's height (the segment ends at 2)
    ShadeResult shadedResult;
    bool shadedSaysOpaque;
    float plainZ;  // the height of the square shaded through a provider (above 2: out of reach)
    bool providerGiven, providerSaysOpaque, defaultMaterial;
    float opacity;
    int shadedCalls, providerAsked;
  } cases[] = {
      {"nothing in reach", 3, resultOf(0, 0, 1), true, 4, true, true, false, 0, 0, 0},
      {"an opaque surface that says so", 1, resultOf(0, 0, 1), true, 4, true, true, false, 1, 0, 0},
      {"an opaque surface that does not say so", 1, resultOf(0, 0, 1), false, 4, true, true, false, 1, 1, 0},
      {"half transparent, then a provider that says opaque", 0.5f, resultOf(0.25f, 0.5f, 0.5f), false, 1, true,
       true, false, 1, 1, 1},
      {"first a provider that says opaque", 1.5f, resultOf(0, 1, 0), false, 1, true, true, false, 1, 0, 0},
      {"first a provider that does not say so", 1.5f, resultOf(0, 1, 0), false, 1, true, false, false, 1, 0, 1},
      {"first a surface without provider nor default material", 1.5f, resultOf(0, 1, 0), false, 1, false, false,
       false, 1, 0, 0},
      {"first a surface shaded as the default material", 1.5f, resultOf(0, 1, 0), false, 1, false, false, true, 1,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TeskRaycast::DefaultRayServer server;
    SelfShadedSquare shaded;
    shaded.shader.result = c.shadedResult;
    shaded.shader.saysOpaque = c.shadedSaysOpaque;
    shaded.addTo(server, c.shadedZ);
    CountingProvider provider, fallback;
    provider.saysOpaque = c.providerSaysOpaque;
    fallback.saysOpaque = true;
    ProviderSquare plain;
    if (c.providerGiven) plain.provider = &provider;
    plain.addTo(server, c.plainZ);
    ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
    RenderFrame frame;
    frame.server = &server;
    if (c.defaultMaterial) frame.defaultMaterial = &fallback;
    RenderThread thread(frame, 0);
    RenderContext* point = hitContext(thread, nullptr, false);
    TeskContext* shadow = point->spawnShadowContext(2, Color(1.0f), rayFlagShadow, Vector(0, 0, 1));
    ASSERT_NE(shadow, nullptr);
    shadow->traceShadowRay(TraceRay(TracePoint(0, 0, 0), Vector(0, 0, 2)), 0, 1, &point->rayresult);
    EXPECT_FLOAT_EQ(shadow->shadowOpacity.g, c.opacity);
    const float seen = c.shadedCalls ? c.shadedResult.color.g : 0.0f;
    EXPECT_FLOAT_EQ(shadow->mtlresult.color.g, seen);
    EXPECT_EQ(shaded.shader.calls, c.shadedCalls);
    EXPECT_EQ(provider.calls, c.providerAsked);
    EXPECT_EQ(fallback.calls, 0);
    point->releaseShadowContext(shadow);
    thread.release(point);
    server.freeMem();
    server.clear();
  }
}
