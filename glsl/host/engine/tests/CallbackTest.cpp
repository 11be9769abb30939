#include "glsl/host/engine/GLSLCallData.h"
#include "glsl/host/engine/GLSLCallbacks.h"
#include "glsl/host/engine/GLSLTextureLookups.h"
#include "glsl/host/engine/tests/EngineFixture.h"
#include "framework/MappedSurface.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskLights.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/Texmap.h"

#include <cmath>

namespace glslengine_test {

namespace {

// A light that answers its colour from +z (camera space here) and remembers
// the point it was asked about.
class TestLight : public TUtils::LightInterface {
public:
  Color illuminate(TeskContext& rc, TUtils::BRDFSampler& brdf, TUtils::IrradSample*) override {
    seen = rc.rayresult.hitPoint;
    normalFlipped = rc.flipNormal();
    Color c(2, 3, 4), o = c;
    return brdf.eval(rc, Vector(0, 0, 1), c, o, 1, 1);
  }
  void addRenderChannel(int) override {}
  int getRenderChannelCount() override { return 0; }
  int getRenderChannel(int) override { return 0; }
  PluginBase* getPlugin() override { return nullptr; }
  TracePoint seen;
  bool normalFlipped = false;
};

// A texture map whose colour is the uvw it is evaluated at, alpha 0.5.
class UVWMap : public Texmap {
public:
  ::AColor EvalColor(ShadeContext& sc) override {
    const Point3 p = sc.UVW(1);
    classSeen = sc.ClassID();
    return ::AColor(p.x, p.y, p.z, 0.5f);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  Class_ID classSeen{1, 1};
};

// A bitmap texture map of 7 x 5 pixels.
class SizedMap : public Texmap, public IBitmapTex {
public:
  ::AColor EvalColor(ShadeContext&) override { return ::AColor(0, 0, 0, 1); }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  using Texmap::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override {
    return id == BITMAPTEX_INTERFACE ? static_cast<IBitmapTex*>(this) : nullptr;
  }
  Bitmap* GetBitmap(TimeValue) override { return &bitmap; }
  Bitmap bitmap{new BitmapStorage(7, 5, std::vector<float>(7 * 5 * 4, 0.0f))};
};

}  // namespace

TEST_F(EngineFixture, LightCallback) {
  TestLight light;
  renderer.getSceneLights().lights.append(&light);
  compile(R"(
    uniform int index;
    uniform vec3 n;
    void main() {
      tr_LightIterator l;
      tr_evalLight(index, vec3(1.0, 2.0, 3.0), n, l);
      gl_FragColor = vec4(l.dot_nl, l.contribution.r + l.contribution.g + l.contribution.b, l.direction.z, 1.0);
    })");
  int32_t index = 0;
  float n[3] = {0, 0, 1};
  bind("index", &index);
  bind("n", n);
  const struct {
    const char* label;
    int index;
    float nz;
    RGBA expected;
    bool flipped;
  } cases[] = {
      {"the light", 0, 1, {1, 9, 1, 1}, false},
      {"normal against the surface", 0, -1, {-1, 9, 1, 1}, true},
      {"index = count", 1, 1, {-1, 0, 0, 1}, false},
      {"negative index", -1, 1, {-1, 0, 0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    index = c.index, n[2] = c.nz;
    light.seen = TracePoint(-1, -1, -1);
    expectNear(shade(rc), c.expected);
    if (c.index != 0) continue;
    EXPECT_EQ(light.seen.x, 1);  // identity camera: the shader's point in world space
    EXPECT_EQ(light.seen.z, 3);
    EXPECT_EQ(light.normalFlipped, c.flipped);
    EXPECT_FALSE(rc.flipNormal());  // restored
    EXPECT_EQ(rc.rayresult.hitPoint.z, 10);
  }
}

TEST_F(EngineFixture, TraceCallback) {
  compile(R"(
    uniform int kind;
    uniform vec3 n;
    void main() { gl_FragColor = tr_trace(kind, n); })");
  int32_t kind = 13;
  float n[3] = {0, 0, 1};
  bind("kind", &kind);
  bind("n", n);
  rc.onTrace = [](TestContext&) { return Color(0.25f, 0.5f, 0.75f); };
  const float h = std::sqrt(0.5f);
  const struct {
    const char* label;
    Color weight;
    int kind;
    Vector normal, view;
    bool traced;
    Vector dir;
    unsigned flags;
  } cases[] = {
      {"weight 0.01 is not traced", Color(0.01f), 13, {0, 0, 1}, {0, 0, -1}, false, {}, 0},
      {"weight 0.02 is traced", Color(0.02f, 0.01f, 0.01f), 13, {0, 0, 1}, {0, 0, -1}, true, {0, 0, 1}, 0x9002},
      {"mirror", Color(1.0f), 13, {0, 0, 1}, {h, 0, -h}, true, {h, 0, h}, 0x9002},
      // Mirrored about n the ray would go below the surface: about Ng instead.
      {"below the surface", Color(1.0f), 13, {1, 0, 0}, {h, 0, -h}, true, {h, 0, h}, 0x9002},
      // tr_trace(kind, normal) refracts at IOR 1.44: Snell's law.
      {"refraction", Color(1.0f), 12, {0, 0, 1}, {h, 0, -h}, true, {h / 1.44f, 0, -std::sqrt(1 - h * h / (1.44f * 1.44f))},
       0x9004},
      // Through the surface along the view bent by the shader's normal
      // against the surface's; no diffuse bit (0x10) on either.
      {"transparency", Color(1.0f), 11, {0, 0, 1}, {h, 0, -h}, true, {h, 0, -h}, 0x18000},
      {"bent transparency", Color(1.0f), 11, {h, 0, h}, {0, 0, -1}, true, {h / std::sqrt(h * h + (h - 2) * (h - 2)), 0,
       (h - 2) / std::sqrt(h * h + (h - 2) * (h - 2))}, 0x18000},
      {"continuation", Color(1.0f), 3, {0, 0, 1}, {h, 0, -h}, true, {h, 0, -h}, 0x8000},
      {"unknown kind", Color(1.0f), 7, {0, 0, 1}, {0, 0, -1}, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    spawns.clear();
    rc.rayWeight = c.weight, rc.rayDir = c.view, kind = c.kind;
    n[0] = c.normal.x, n[1] = c.normal.y, n[2] = c.normal.z;
    const RGBA got = shade(rc);
    ASSERT_EQ(spawns.size(), c.traced ? 1u : 0u);
    if (!c.traced) {
      expectNear(got, {0, 0, 0, 1});
      continue;
    }
    expectNear(got, {0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(spawns[0].flags, c.flags);
    EXPECT_NEAR(spawns[0].dir.x, c.dir.x, 1e-5f);
    EXPECT_NEAR(spawns[0].dir.y, c.dir.y, 1e-5f);
    EXPECT_NEAR(spawns[0].dir.z, c.dir.z, 1e-5f);
  }
  // Inside a medium of the shader's IOR the refraction goes straight on.
  struct Glass : TUtils::TeskVolume {
    float getIOR(const TeskContext&) override { return 1.44f; }
  } glass;
  rc.medium = &glass;
  spawns.clear();
  rc.rayDir = Vector(h, 0, -h), kind = 12;
  shade(rc);
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_NEAR(spawns[0].dir.x, h, 1e-6f);
  EXPECT_NEAR(spawns[0].dir.z, -h, 1e-6f);
  rc.medium = nullptr;

  // The renderer's two switches: reflections at all, and for diffuse (GI) rays.
  const struct {
    const char* label;
    int reflections, reflectGI;
    unsigned parentFlags;
    bool traced;
  } switches[] = {
      {"reflections off", 0, 1, 0, false},
      {"a GI ray without reflective GI", 1, 0, TUtils::rayFlagGI, false},
      {"a GI ray with reflective GI", 1, 1, TUtils::rayFlagGI, true},
      {"another ray without reflective GI", 1, 0, TUtils::rayFlagGlossy, true},
  };
  for (const auto& c : switches) {
    SCOPED_TRACE(c.label);
    ShadingOptions options;
    options.reflectionRefraction = c.reflections;
    options.reflectGI = c.reflectGI;
    rc.options = &options;
    rc.rayFlags = c.parentFlags;
    spawns.clear();
    kind = 13, n[0] = 0, n[2] = 1;
    expectNear(shade(rc), c.traced ? RGBA{0.25f, 0.5f, 0.75f, 1} : RGBA{0, 0, 0, 1});
    EXPECT_EQ(spawns.size(), c.traced ? 1u : 0u);
  }
  rc.options = nullptr;
  rc.rayFlags = 0;
}

TEST_F(EngineFixture, ExplicitTraceDirectionAndWeight) {
  compile(R"(
    void main() {
      tr_TraceOptions o;
      o.rayType = 13; o.flags = 0; o.weight = vec3(0.5, 0.25, 1.0); o.ior = 1.0;
      o.ray = vec3(0.0, 2.0, 0.0); o.normal = vec3(0.0, 0.0, 1.0);
      gl_FragColor = tr_trace(o);
    })");
  rc.onTrace = [](TestContext&) { return Color(1.0f); };
  expectNear(shade(rc), {1, 1, 1, 1});
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].dir.y, 1);
  EXPECT_EQ(spawns[0].flags, 0x9002u);  // reflection, seen environment, glossy (flag word not 22)
  EXPECT_EQ(spawns[0].weight.r, 0.5f);
  EXPECT_EQ(spawns[0].weight.g, 0.25f);
}

TEST_F(EngineFixture, OcclusionDepthLimit) {
  compile("void main() { gl_FragColor = vec4(tr_occlusion(), 0.0, 0.0, 1.0); }", 200);
  const struct {
    int depth;
    size_t probes;
  } cases[] = {{149, 1}, {150, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    spawns.clear();
    rc.rayDepth = c.depth;
    expectNear(shade(rc), {0, 0, 0, 1});
    ASSERT_EQ(spawns.size(), c.probes);
    if (c.probes) EXPECT_EQ(spawns[0].flags, 24u);
  }
}

TEST_F(EngineFixture, VariableHook) {
  compile("uniform vec4 arr[4]; uniform int idx; uniform sampler2D tex;\n"
          "void main() { gl_FragColor = arr[idx] + texture2D(tex, vec2(0.0)); }");
  float stored[16];
  for (int i = 0; i < 16; ++i) stored[i] = float(i + 1) / 16;
  int32_t idx = 2;
  bind("arr", stored);
  bind("idx", &idx);
  expectNear(shade(rc), {9 / 16.f, 10 / 16.f, 11 / 16.f, 1});  // no texture bound: black-opaque added

  // The hook itself: one element, or nothing for an index outside the array.
  const int arr = vmCompiledShaderGetVarId(&engine.getShader(), "arr", 1);
  TUtils::GLSLCallData call{&rc, &engine, nullptr, nullptr, {}};
  auto hook = reinterpret_cast<void (*)(shadervm::VariableHookArgs*)>(engine.callbacks.slots[TUtils::kVariableHookSlot]);
  const struct {
    int index;
    int firstByte, lastByte;  // written, or -1
  } cases[] = {{2, 32, 47}, {-1, 0, 63}, {4, -1, -1}, {-2, -1, -1}, {1000000, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    uint8_t dest[64];
    std::memset(dest, 0xAB, sizeof dest);
    shadervm::VariableHookArgs a{dest, &engine.getShader().globals[arr], uint32_t(arr), 4, c.index, 0, &call};
    hook(&a);
    for (int b = 0; b < 64; ++b) {
      const bool written = b >= c.firstByte && b <= c.lastByte && c.firstByte >= 0;
      EXPECT_EQ(dest[b], written ? reinterpret_cast<const uint8_t*>(stored)[b] : 0xAB) << "byte " << b;
    }
  }
}

TEST_F(EngineFixture, TextureLookups) {
  UVWMap uvw;
  SizedMap sized;
  Texmap* uvwMap = &uvw;
  Texmap* sizedMap = &sized;
  TeskShadeContext host(rc, nullptr, 0);
  const struct {
    const char* label;
    const char* body;
    Texmap** map;
    RGBA expected;
  } cases[] = {
      {"2D", "texture2D(tex, vec2(0.25, 0.75))", &uvwMap, {0.25f, 0.75f, 0, 0.5f}},
      {"projective", "texture2DProj(tex, vec4(2.0, 4.0, 6.0, 2.0))", &uvwMap, {1, 2, 3, 0.5f}},
      {"projective vec3", "texture2DProj(tex, vec3(2.0, 4.0, 2.0))", &uvwMap, {1, 2, 2, 0.5f}},
      {"cube +x", "textureCube(cube, vec3(1.0, 0.0, 0.0))", &uvwMap, {0.625f, 0.5f, 0, 0.5f}},
      {"cube +y", "textureCube(cube, vec3(0.0, 1.0, 0.0))", &uvwMap, {0.375f, 1 - 0.16666667f, 0, 0.5f}},
      {"size of a bitmap", "vec4(tr_textureSize(tex), 0.0, 1.0)", &sizedMap, {7, 5, 0, 1}},
      {"size of another map", "vec4(tr_textureSize(tex), 0.0, 1.0)", &uvwMap, {0, 0, 0, 1}},
      {"width of a bitmap", "vec4(tr_textureSize(tex1), 0.0, 0.0, 1.0)", &sizedMap, {7, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    engine.releaseMachines();
    engine.uniformMap.clear();
    compile(std::string("uniform sampler2D tex; uniform samplerCube cube; uniform sampler1D tex1;\n"
                        "void main() { gl_FragColor = ") + c.body + "; }");
    for (const char* name : {"tex", "cube", "tex1"})
      if (vmCompiledShaderGetVarId(&engine.getShader(), name, 1) >= 0) bind(name, c.map);
    expectNear(shade(rc, &host), c.expected, 1e-6f);
  }
  // The adapted context is not the renderer's: its class id is the null id.
  EXPECT_EQ(uvw.classSeen, Class_ID(0, 0));
  // Without a host context a lookup is black-opaque.
  engine.releaseMachines();
  compile("uniform sampler2D tex; void main() { gl_FragColor = texture2D(tex, vec2(0.5)); }");
  bind("tex", &uvwMap);
  expectNear(shade(rc), {0, 0, 0, 1});
}

}  // namespace glslengine_test

namespace glslengine_test {

TEST_F(EngineFixture, SequenceSamples) {
  compile(R"(
    uniform int index;
    void main() {
      vec3 a = tr_randomSample(index, 4);
      vec3 b = tr_randomSample(index + 1, 4);
      gl_FragColor = vec4(a, b.x);
    })");
  int32_t index = 0;
  bind("index", &index);
  rc.shadeStamp = 5;
  const RGBA first = shade(rc);
  for (float v : first) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  EXPECT_NE(first[0], first[1]);  // dimensions differ
  EXPECT_NE(first[0], first[3]);  // so do indices
  EXPECT_EQ(shade(rc), first);    // the same point draws the same values
  index = 1;
  EXPECT_EQ(shade(rc)[0], first[3]);
  rc.shadeStamp = 6;  // another point
  index = 0;
  EXPECT_NE(shade(rc)[0], first[0]);

  // Over 256 indices the first dimension puts 64 in each quarter of [0, 1).
  engine.releaseMachines();
  compile(R"(
    uniform int index;
    void main() { gl_FragColor = vec4(tr_randomSample(index, 1), 1.0); })");
  bind("index", &index);
  int bins[4] = {};
  for (index = 0; index < 256; ++index) ++bins[int(shade(rc)[0] * 4)];
  for (int b : bins) EXPECT_EQ(b, 64);
}

// A ray the shader traces after drawing samples is handed the run's sequence:
// the child's draws come from that state (whatever point shades it) and take
// the dimensions after the parent's, so they neither restart the parent's
// values nor depend on the child context's own identity. A run that drew
// nothing, and a continuation the shader gives no direction, hand on nothing.
TEST_F(EngineFixture, TracedRaysContinueTheRunsSequence) {
  compile(R"(
    uniform int kind;
    uniform int draw;
    void main() {
      vec3 s = vec3(0.0);
      if (draw != 0) s = tr_randomSample(2, 4);
      if (tr_TotalRayDepth == 0) gl_FragColor = vec4(tr_trace(kind, vec3(0.0, 0.0, 1.0)).rgb, s.x);
      else gl_FragColor = vec4(s, 1.0);
    })");
  int32_t kind = 13, draw = 1;
  bind("kind", &kind);
  bind("draw", &draw);
  shadeTracedRays();
  TUtils::SamplingState camera;
  camera.active = 1, camera.sampleCount = 4, camera.seedLow = 0x9E3779B9u, camera.seedHigh = 0x7F4A7C15u;
  rc.sampling = camera;
  rc.shadeStamp = 5;
  const RGBA parent = shade(rc);
  ASSERT_EQ(rc.children.size(), 1u);
  const TUtils::SamplingState handed = rc.children.back()->sampling;
  EXPECT_EQ(handed.active, 1u);
  EXPECT_EQ(handed.seedLow, camera.seedLow);
  EXPECT_EQ(handed.seedHigh, camera.seedHigh);
  EXPECT_EQ(handed.sampleCount, 4u);
  EXPECT_EQ(handed.sampleIndex, 2u);
  EXPECT_EQ(handed.dimension, 3u);  // past the parent's three
  EXPECT_EQ(shade(rc), parent);     // the same state, the same samples, bit for bit

  // A point of its own (another thread, stamp and pixel) given the handed
  // state draws what the child drew; given the parent's state it draws the
  // parent's values, which the child's are not.
  const auto drawAt = [&](const TUtils::SamplingState& state) {
    TestContext other;
    other.renderer = &renderer;
    other.rayDepth = 1, other.threadIndex = 1, other.shadeStamp = 77, other.imageX = 3.5;
    other.sampling = state;
    return shade(other);
  };
  const RGBA child = drawAt(handed);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(child[size_t(i)], parent[size_t(i)]) << i;
  const RGBA restarted = drawAt(camera);
  EXPECT_EQ(restarted[0], parent[3]);
  EXPECT_NE(child[0], parent[3]);
  // Without a handed state the child's point starts a sequence of its own.
  TUtils::SamplingState blank;
  EXPECT_NE(drawAt(blank)[0], child[0]);

  const struct {
    const char* label;
    int kind, draw;
  } quiet[] = {{"nothing drawn", 13, 0}, {"undirected continuation", 3, 1}};
  for (const auto& c : quiet) {
    SCOPED_TRACE(c.label);
    rc.children.clear();
    kind = c.kind, draw = c.draw;
    shade(rc);
    ASSERT_EQ(rc.children.size(), 1u);
    EXPECT_EQ(rc.children.back()->sampling, blank);
  }
}

}  // namespace glslengine_test

namespace glslengine_test {

namespace {

// A manager that answers the weight times a fixed colour and remembers the
// shading normal it saw.
class TestLightManager : public TUtils::TeskGlobalLightManager {
public:
  Color evalIndirect(TeskContext& rc, const Color& weight) override {
    ++calls;
    normal = rc.rayresult.normal;
    return Color(0.5f, 0.25f, 1) * weight;
  }
  bool weighsLightSamples(const TeskContext&) override { return false; }
  PluginBase* getPlugin() override { return nullptr; }
  int calls = 0;
  Vector normal;
};

}  // namespace

TEST_F(EngineFixture, IndirectLight) {
  // The camera turned a quarter about z: the shader's normal +x is world +y.
  TeskFrameData& frame = renderer.getFrameData();
  const Matrix r(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1));
  frame.camToWorld = TraceTransform(r, TracePoint());
  frame.worldToCam = TraceTransform(r.transposed(), TracePoint());
  compile("uniform float w; void main() { gl_FragColor = vec4(tr_irradiance(vec3(2.0, 0.0, 0.0), w), 1.0); }");
  float w = 0;
  bind("w", &w);
  expectNear(shade(rc), {0, 0, 0, 1});  // no manager: no indirect light

  TestLightManager manager;
  renderer.addInterface(&manager, 0);
  const struct {
    float weight;
    bool asked;
  } cases[] = {{0.5f, true}, {0, true}, {-1, true}, {1e-7f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    w = c.weight, manager.calls = 0;
    expectNear(shade(rc), c.asked ? RGBA{0.5f, 0.25f, 1, 1} : RGBA{0, 0, 0, 1});
    EXPECT_EQ(manager.calls, c.asked ? 1 : 0);
    if (c.asked) {
      EXPECT_NEAR(manager.normal.y, 1, 1e-6f);
      EXPECT_NEAR(manager.normal.x, 0, 1e-6f);
    }
    EXPECT_EQ(rc.rayresult.normal, Vector(0, 0, 1));  // restored
  }
}

}  // namespace glslengine_test

namespace glslengine_test {

namespace {

// A surface whose uvw of channel c grows (c + 1) times as fast as x along x
// and 4 times as fast as y along y.
class MappedShadeData : public TUtils::TeskShadeData, public TUtils::MappedSurface {
public:
  TUtils::Transform getLocalUVWTransform(const TeskContext&, int channel) override {
    return TUtils::Transform(Matrix(Vector(float(channel + 1), 0, 0), Vector(0, 4, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == TUtils::EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
};

}  // namespace

TEST_F(EngineFixture, TextureBasis) {
  MappedShadeData surface;
  rc.rayresult.shadeData = &surface;
  expectColours({
      {"tangent and binormal, normalised", "vec4(tr_TexTangent.x, tr_TexBinormal.y, tr_TexTangent.y, 1.0)", {1, 1, 0, 1}},
      {"channel 1 by element", "vec4(tr_TextureDu[1].x, tr_TextureDv[1].y, 0.0, 1.0)", {0.5f, 0.25f, 0, 1}},
      {"channel 3 by element", "vec4(tr_TextureDu[3].x, tr_TextureDu[0].x, 0.0, 1.0)", {0.25f, 1, 0, 1}},
  });
  rc.rayresult.shadeData = nullptr;  // no mapped surface: nothing written, the fresh global's zeros read
  engine.releaseMachines();
  compile("void main() { gl_FragColor = vec4(tr_TextureDu[3].x, tr_TextureDu[0].x, 0.0, 1.0); }");
  expectNear(shade(rc), {0, 0, 0, 1});
}

}  // namespace glslengine_test

namespace glslengine_test {

namespace {

// An object placed at (1, 2, 3), unrotated, moving along x.
class MovedObject : public TUtils::TeskShadeInstance, public TUtils::ObjectShadeInstance {
public:
  Vector getLocalHitPoint(const TeskContext& rc) override { return rc.rayresult.wpoint - offset; }
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return v; }
  Vector worldToObjectPoint(const TeskContext&, const Vector& p) override { return p - offset; }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return v; }
  Vector objectToWorldPoint(const TeskContext&, const Vector& p) override { return p + offset; }
  Vector getVelocity(const TeskContext&) override { return Vector(2, 0, 0); }
  TracePoint getHitPoint(const TeskContext& rc) override { return rc.rayresult.hitPoint; }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == TUtils::EXT_OBJECT_SHADE_INSTANCE) return static_cast<ObjectShadeInstance*>(this);
    return TeskShadeInstance::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  Vector offset{1, 2, 3};
};

}  // namespace

TEST_F(EngineFixture, ObjectTransforms) {
  MovedObject object;
  rc.rayresult.shadeInstance = &object;
  expectColours({
      {"object to world", "vec4(gl_ModelViewMatrix[3].xyz, gl_ModelViewMatrix[0].x)", {1, 2, 3, 1}},
      {"world to object", "vec4(gl_ModelViewMatrixInverse[3].xyz * -1.0, 1.0)", {1, 2, 3, 1}},
      {"transposed", "vec4(gl_ModelViewMatrixTranspose[0].w, gl_ModelViewMatrixTranspose[1].w, 0.0, 1.0)",
       {1, 2, 0, 1}},
      {"object to camera", "vec4(tr_ObjectToCamera[3].xyz, 1.0)", {1, 2, 3, 1}},
      {"camera to object", "vec4(tr_CameraToObject[3].xyz * -1.0, 1.0)", {1, 2, 3, 1}},
      {"velocity", "vec4(tr_Velocity, 1.0)", {2, 0, 0, 1}},
  });
}

}  // namespace glslengine_test
