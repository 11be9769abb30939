// A light made from a loaded light library (tesk_LightOmni unless named),
// with its render set up on a stand-in renderer, and a shading point to light: a hit with a
// normal, shadow contexts whose rays meet a set opacity, sample numbers from
// a seeded stream, and a BRDF that answers the light colour times the
// cosine it is given (a white Lambert surface without the 1/pi); and the
// objects of the tests' own texture and render-channel plug-ins.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskShading.h"
#include "platform/testing/LoadedLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TUtils {

class LightTestContext : public TeskContext {
public:
  explicit LightTestContext(uint64_t seed = 7) : state(seed * 0x9E3779B97F4A7C15ull + 1) {
    rayresult.normal = rayresult.gnormal = rayresult.diffuseNormal = Vector(0, 0, 1);
    hitFlags = hitFlagSurface;
  }
  void at(const TracePoint& p, const Vector& n) {
    rayresult.hitPoint = p;
    rayresult.normal = rayresult.gnormal = n;
  }
  TeskContext* spawnShadowContext(int, const Color& c, unsigned flags, const Vector&) override {
    LightTestContext& s = shadows.emplace_back(state + shadows.size());
    s.rayFlags = flags;
    s.threadIndex = threadIndex;
    s.shadowLightColor = c;
    s.opacity = opacity;
    spawned++;
    return &s;
  }
  void releaseShadowContext(TeskContext*) override { released++; }
  void traceShadowRay(const TraceRay& ray, double, double end, const TeskHitResult*) override {
    shadowOpacity = opacity;
    shadowRays++;
    lastShadowRay = ray;
    lastShadowEnd = end;
  }
  float getDMCParam(int) override {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return float(state >> 40) * (1.0f / 16777216.0f);
  }

  Color opacity{0, 0, 0};  // what shadow rays meet
  int spawned = 0, released = 0;
  int shadowRays = 0;       // traced through this (shadow) context
  TraceRay lastShadowRay;   // the last of them: origin and segment
  double lastShadowEnd = 0; // and its end, in units of the segment
  std::deque<LightTestContext> shadows;

private:
  uint64_t state;
};

// Answers lightColor * max(0, cos) for the eval flags it is asked with, and
// leaves the colours it was given at what passes through it (nothing).
class CosineBRDF : public BRDFSampler {
public:
  Color getDiffuseColor(Color& m) override { return Color(1.0f); }
  Color getLightMult(Color& m) override { return Color(1.0f); }
  Color eval(const TeskContext& rc, const Vector& dir, Color& lightColor, Color& origLightColor, float,
             int flags) override {
    evals++;
    lastFlags = flags;
    const float c = dotf(dir, rc.rayresult.normal);
    const Color r = c > 0 ? lightColor * c : Color(0.0f);
    // As an opaque BRDF does: what passes on through the surface is nothing.
    lightColor = origLightColor = Color(0.0f);
    return r;
  }
  int evals = 0, lastFlags = 0;
};

class LoadedLight {
public:
  explicit LoadedLight(const char* type = "LightOmni", const char* libraryName = "tesk_LightOmni")
      : library(std::string(TESK_PLUGIN_DIR) + "/" + libraryName + ".so") {
    if (!library.ok()) return;
    desc = library.find(type);
    if (!desc) return;
    plugin = desc->newPlugin(nullptr);
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    light = static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
    renderer.getSequenceData().unitsInfo.photometricScale = 1;
    renderer.getSequenceData().unitsInfo.metersScale = 1;
  }
  ~LoadedLight() {
    if (begun) tesk->renderEnd(&renderer);
    if (plugin) desc->deletePlugin(plugin);
  }
  bool ok() const { return light && tesk; }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void at(const Vector& p) {
    set("transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), p)));
  }
  // Motion blur on or off, over a shutter from 0 to 1.
  void shutter(bool on) {
    renderer.getSequenceData().motionBlur.on = on;
    renderer.getFrameData().mbIntervalStart = 0;
    renderer.getFrameData().mbIntervalEnd = 1;
  }
  void setKeys(const char* name, std::vector<TeskPluginParameter::Key> keys) {
    tesk->setParameter(new TeskPluginParameter(name, std::move(keys)));
  }
  void begin() {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    begun = true;
  }
  void frameEnd() { tesk->frameEnd(&renderer); }

  LoadedLibrary library;
  PluginDesc* desc = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  LightInterface* light = nullptr;
  TeskRenderer renderer;
  bool begun = false;
};

// The mean red of `runs` illuminate calls of a begun light at p (normal n)
// through CosineBRDF, each with its own sample stream (seeds 11, 12, ...);
// the spread of the runs in `spread`.
inline double meanIllumination(LoadedLight& L, const TracePoint& p, const Vector& n, int runs = 8,
                               double* spread = nullptr) {
  double sum = 0, sum2 = 0;
  for (int k = 0; k < runs; k++) {
    LightTestContext rc(11 + k);
    rc.renderer = &L.renderer;
    rc.at(p, n);
    CosineBRDF brdf;
    const double v = L.light->illuminate(rc, brdf, nullptr).r;
    sum += v;
    sum2 += v * v;
  }
  const double mean = sum / runs;
  if (spread) *spread = std::sqrt(std::max(0.0, sum2 / runs - mean * mean));
  return mean;
}

// The light flags a begun light hands the BRDF at a point at the origin
// facing +z, on both paths, against the ray and the render's caustics
// switches: a diffuse (GI) ray takes the specular part only where reflective
// caustics are traced and no caustic photon map holds them.
inline void expectSpecularOnDiffuseRaysOnlyForReflectiveCaustics(LoadedLight& L) {
  struct Case {
    const char* label;
    unsigned rayFlags;
    int reflectCaustics, causticsOn;
    int expected;  // lightFlag bits
  };
  const Case cases[] = {
      {"a camera ray takes both parts", 0, 0, 1, lightFlagDiffuse | lightFlagSpecular},
      {"a diffuse ray without reflective caustics", rayFlagGI, 0, 0, lightFlagDiffuse},
      {"a diffuse ray with reflective caustics", rayFlagGI, 1, 0, lightFlagDiffuse | lightFlagSpecular},
      {"a diffuse ray while the caustic map holds them", rayFlagGI, 1, 1, lightFlagDiffuse},
      {"a diffuse ray with neither", rayFlagGI, 0, 1, lightFlagDiffuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    L.renderer.getSequenceData().gi.reflectCaustics = c.reflectCaustics;
    L.renderer.getSequenceData().caustics.on = c.causticsOn;
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.rayFlags = c.rayFlags;
    CosineBRDF brdf;
    L.light->illuminate(rc, brdf, nullptr);
    EXPECT_EQ(brdf.lastFlags, c.expected) << "illuminate";
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    int id = 0, flags = 0;
    TeskContext* shadow = s->init(rc, brdf, id, flags);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(flags & (lightFlagDiffuse | lightFlagSpecular), c.expected) << "sampler";
    rc.releaseShadowContext(shadow);
    L.light->releaseSampler(rc, s);
  }
}

// A begun light whose texture is LightTestPlugins::flagsTexture gives the
// point of `rc` light 1 on both paths (the texture saw the flags), and the
// context has its own flags back after each step.
inline void expectTexturesReadWithTheEvaluationFlags(LoadedLight& L, LightTestContext& rc) {
  const unsigned before = rc.rayFlags;
  CosineBRDF brdf;
  EXPECT_NEAR(L.light->illuminate(rc, brdf, nullptr).r, 1, 1e-5f) << "the texture saw both flags";
  EXPECT_EQ(rc.rayFlags, before) << "and they are taken off again";
  EXPECT_EQ(rc.rayresult.shadeData, nullptr) << "the light's surface is taken out again";
  LightSampler* s = L.light->newSampler(rc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rc.rayFlags, before) << "after the sampler's set-up";
  EXPECT_NEAR(s->eval(rc, brdf).r, 1, 1e-5f) << "sampler path";
  EXPECT_EQ(rc.rayFlags, before) << "after the sampler's evaluation";
  L.light->releaseSampler(rc, s);
}

// Objects of the light tests' own plug-ins (tesk_TestLightTex: TestLightTex,
// TestRenderChannel), kept for the life of the holder.
class LightTestPlugins {
public:
  LightTestPlugins() : library(testPluginPath("TestLightTex")) {}
  ~LightTestPlugins() {
    for (auto& [desc, plugin] : made) desc->deletePlugin(plugin);
  }
  bool ok() const { return library.ok(); }
  // A new object of the type, or null.
  Plugin* make(const char* type) {
    PluginDesc* desc = library.find(type);
    if (!desc) return nullptr;
    Plugin* p = desc->newPlugin(nullptr);
    made.emplace_back(desc, p);
    return p;
  }
  static void set(Plugin* p, const char* name, const TeskParamValue& v) {
    static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->setParameter(new TeskPluginParameter(name, v));
  }
  // A TestLightTex of colour 1 while the context carries the
  // texture-evaluation flags (rayFlagNoUVWCache | rayFlagNoResultCache), 0
  // otherwise (mode 5), set up for the frame.
  Plugin* flagsTexture() {
    Plugin* p = make("TestLightTex");
    if (!p) return nullptr;
    set(p, "mode", TeskParamValue::ofInt(5));
    static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
    return p;
  }
  // A render channel with that id.
  Plugin* channel(int id) {
    Plugin* p = make("TestRenderChannel");
    if (p) set(p, "channel_id", TeskParamValue::ofInt(id));
    return p;
  }

  LoadedLibrary library;
  std::vector<std::pair<PluginDesc*, Plugin*>> made;
};

}  // namespace TUtils
