// The fast SSS2 BRDFs through the loaded library: its descriptors, one
// table of the per-point set-up at shading points (single scattering modes
// and the medium, diffuse amount, glossiness, the Fresnel factor against
// the dielectric formula, radius multiplier fallbacks, linear workflow,
// reflection depth), the pools, the channel ids, the pre-pass sharing by
// prepass_id over two renders, the file name refused in the saving mode
// and the scene's bad values.
#include "platform/testing/MallocCounter.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfsss2/BRDFSSS2.h"
#include "shading/materials/brdfsss2/BRDFSSS2Complex.h"
#include "shading/materials/framework/tests/LoadedLayers.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace TUtils;
using Testing::LoadedLayers;
using Testing::TestTexture;

namespace {

const Vector view = normalize(Vector(0.3f, 0.1f, -1));

struct Loaded : LoadedLayers {
  explicit Loaded(const char* type, const char* name = "sss1") : LoadedLayers("tesk_BRDFSSS2", type, name) {}
  template <class P>
  P* object() const {
    return static_cast<P*>(static_cast<TeskBSDF*>(bsdfs));
  }
};

// The dielectric reflectance of unpolarised light from outside into index
// n at incidence angle theta (radians): the mean of the s and p parts.
double dielectricFresnel(double theta, double n) {
  const double ci = std::cos(theta), st = std::sin(theta) / n, ct = std::sqrt(1 - st * st);
  const double rs = (ci - n * ct) / (ci + n * ct), rp = (n * ci - ct) / (n * ci + ct);
  return (rs * rs + rp * rp) / 2;
}

TEST(BRDFSSS2Test, LibraryDescriptors) {
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFSSS2.so", nullptr, nullptr);
  PluginDesc* complex = manager->findPluginDescByName("BRDFSSS2Complex");
  PluginDesc* simple = manager->findPluginDescByName("BRDFSSS2");
  ASSERT_TRUE(complex && simple);
  EXPECT_EQ(complex->getPluginID(), 2009061901u);
  EXPECT_EQ(simple->getPluginID(), 2008100201u);
  for (PluginDesc* d : {complex, simple}) {
    SCOPED_TRACE(d->getName());
    auto* td = static_cast<TeskPluginDesc*>(d);
    EXPECT_TRUE(td->supportsInterface(EXT_BSDF));
    EXPECT_TRUE(td->supportsInterface(EXT_TESK_PLUGIN));
    for (PluginInterfaceId other : {EXT_MATERIAL, EXT_RTMTL, EXT_RENDER_CHANNEL, PluginInterfaceId(0)})
      EXPECT_FALSE(td->supportsInterface(other));
  }
  manager->unloadAll(nullptr);
  manager->release();
}

// The BSDF a plug-in lends for a context after the case's parameters.
struct SetUpCase {
  const char* label;
  const char* type;
  std::function<void(Loaded&, TeskSequenceData&)> params;
  std::function<void(ShadingTestContext&)> context;  // may be empty
  std::function<void(BSDFSampler*, Loaded&)> expect;
};

FastSSS2ComplexBSDF& complexOf(BSDFSampler* s) { return *static_cast<FastSSS2ComplexBSDF*>(s); }
FastSSS2BSDF& simpleOf(BSDFSampler* s) { return *static_cast<FastSSS2BSDF*>(s); }

void noParams(Loaded&, TeskSequenceData&) {}

// The reduced extinction of the set-up's subsurface layer: what the mean free path sets.
Color extinction(BSDFSampler* s, const char* type) {
  return std::string(type) == "BRDFSSS2" ? simpleOf(s).dipole.sigmaTr : complexOf(s).sss.dipole.sigmaTr;
}

TEST(BRDFSSS2Test, PerPointSetUp) {
  const SetUpCase cases[] = {
      {"single_scatter 2: raytraced, the BSDF samples the inside itself", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) { m.set("single_scatter", 2); }, {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(complexOf(s).sss.light_map->params.single_scatter, singleScatterRaytraced);
         EXPECT_EQ(complexOf(s).sss.volume, nullptr);
       }},
      {"single_scatter 3: the same mode and the plug-in's medium", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) { m.set("single_scatter", 3); }, {},
       [](BSDFSampler* s, Loaded& m) {
         EXPECT_EQ(complexOf(s).sss.light_map->params.single_scatter, singleScatterRaytraced);
         EXPECT_EQ(complexOf(s).sss.volume, &m.object<BRDFSSS2Complex>()->volume);
       }},
      {"BRDFSSS2's single_scatter 3 is stored as 2, without a medium", "BRDFSSS2",
       [](Loaded& m, TeskSequenceData&) { m.set("single_scatter", 3); }, {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(simpleOf(s).light_map->params.single_scatter, singleScatterRaytraced);
         EXPECT_EQ(simpleOf(s).volume, nullptr);
       }},
      {"diffuse_amount 1: an opaque diffuse layer", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) { m.set("diffuse_amount", 1.0f); }, {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(complexOf(s).diffuse.transparency, Color(0.0f));
         EXPECT_EQ(complexOf(s).diffuse.diffuseColor, Color(0.5f));
         EXPECT_EQ(complexOf(s).getBSDF(1), static_cast<BSDFSampler*>(&complexOf(s).diffuse));
       }},
      {"diffuse_amount unset (0): a transparent, black diffuse layer", "BRDFSSS2Complex", noParams, {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(complexOf(s).diffuse.transparency, Color(1.0f));
         EXPECT_EQ(complexOf(s).diffuse.diffuseColor, Color(0.0f));
       }},
      {"specular_glossiness 1: a mirror", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) { m.set("specular_glossiness", 1.0f); }, {},
       [](BSDFSampler* s, Loaded&) { EXPECT_EQ(complexOf(s).phong.hilightExponent, -1); }},
      {"specular_glossiness unset: 0.6", "BRDFSSS2Complex", noParams, {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_FLOAT_EQ(complexOf(s).phong.hilightExponent, 1 / std::pow(0.4f, 3.5f) - 1);
       }},
      {"ior 1: no reflection, the specular layer lets everything through", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) {
         m.set("ior", 1.0f);
         m.set("trace_reflections", true);
       },
       {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(complexOf(s).phong.filterColor, Color(0.0f));
         EXPECT_EQ(complexOf(s).phong.transmissionColor, Color(1.0f));
       }},
      {"trace_reflections 0: the specular layer passes everything, highlight only", "BRDFSSS2Complex", noParams, {},
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(complexOf(s).phong.transmissionColor, Color(1.0f));
         EXPECT_EQ(complexOf(s).phong.traceMode, 2);
         EXPECT_EQ(complexOf(s).phong.subdivs, 64);
         EXPECT_EQ(complexOf(s).phong.streamId, int(0x764397AB));
       }},
      {"reflection_depth -1 takes the frame's depth", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData& sd) {
         m.set("reflection_depth", -1);
         sd.options.mtlMaxDepth = 7;
       },
       {}, [](BSDFSampler* s, Loaded&) { EXPECT_EQ(complexOf(s).phong.maxDepth, 7); }},
      {"reflection_depth 3 at depth 3: no specular layer", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) { m.set("reflection_depth", 3); },
       [](ShadingTestContext& rc) { rc.rayDepth = 3; },
       [](BSDFSampler* s, Loaded&) {
         EXPECT_EQ(complexOf(s).phong.maxDepth, 3);
         EXPECT_EQ(complexOf(s).getBSDF(0), nullptr);
         EXPECT_EQ(complexOf(s).getNumBSDFs(), 3);
       }},
      {"the layers: specular, diffuse, subsurface; black colours", "BRDFSSS2Complex", noParams, {},
       [](BSDFSampler* s, Loaded&) {
         FastSSS2ComplexBSDF& b = complexOf(s);
         EXPECT_EQ(b.getBSDF(0), static_cast<BSDFSampler*>(&b.phong));
         EXPECT_EQ(b.getBSDF(2), static_cast<BSDFSampler*>(&b.sss));
         for (int i = 0; i < 3; i++) EXPECT_EQ(b.getLayerColor(i), Color(0.0f)) << i;
         EXPECT_EQ(b.getBRDF(bsdfSideBack), nullptr);
         EXPECT_NE(b.getBRDF(bsdfSideFront), nullptr);
       }},
      {"overall times sub-surface colour is the target", "BRDFSSS2Complex",
       [](Loaded& m, TeskSequenceData&) {
         m.set("overall_color", Color(0.5f, 1, 1));
         m.set("sub_surface_color", Color(0.8f, 0.4f, 1));
       },
       {},
       [](BSDFSampler* s, Loaded&) {
         const Color rd = complexOf(s).sss.dipole.rd;
         EXPECT_NEAR(rd.r, 0.4f, 1e-6f);
         EXPECT_NEAR(rd.g, 0.4f, 1e-6f);
         EXPECT_NEAR(rd.b, 1.0f, 1e-6f);
       }},
      {"linear workflow: 0.5^2.2 with the switch on and gamma 2.2", "BRDFSSS2",
       [](Loaded& m, TeskSequenceData& sd) {
         m.set("linear_workflow", true);
         m.set("diffuse_reflectance", Color(0.5f));
         sd.colorMapping.linearWorkflow = 1;
         sd.colorMapping.gamma = 2.2f;
       },
       {}, [](BSDFSampler* s, Loaded&) { EXPECT_NEAR(simpleOf(s).dipole.rd.g, std::pow(0.5f, 2.2f), 1e-6f); }},
      {"linear workflow with gamma 1: unchanged", "BRDFSSS2",
       [](Loaded& m, TeskSequenceData& sd) {
         m.set("linear_workflow", true);
         m.set("diffuse_reflectance", Color(0.5f));
         sd.colorMapping.linearWorkflow = 1;
         sd.colorMapping.gamma = 1;
       },
       {}, [](BSDFSampler* s, Loaded&) { EXPECT_FLOAT_EQ(simpleOf(s).dipole.rd.g, 0.5f); }},
      {"linear workflow with the colour mapping's switch off: unchanged", "BRDFSSS2",
       [](Loaded& m, TeskSequenceData& sd) {
         m.set("linear_workflow", true);
         m.set("diffuse_reflectance", Color(0.5f));
         sd.colorMapping.gamma = 2.2f;
       },
       {}, [](BSDFSampler* s, Loaded&) { EXPECT_FLOAT_EQ(simpleOf(s).dipole.rd.g, 0.5f); }},
      {"linear_workflow off: unchanged under gamma 2.2", "BRDFSSS2",
       [](Loaded& m, TeskSequenceData& sd) {
         m.set("diffuse_reflectance", Color(0.5f));
         sd.colorMapping.linearWorkflow = 1;
         sd.colorMapping.gamma = 2.2f;
       },
       {}, [](BSDFSampler* s, Loaded&) { EXPECT_FLOAT_EQ(simpleOf(s).dipole.rd.g, 0.5f); }},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.label);
    Loaded m(c.type);
    ASSERT_TRUE(m.ok());
    c.params(m, m.renderer.getSequenceData());
    m.frame();
    ShadingTestContext rc;
    rc.lookAlong(view);
    if (c.context) c.context(rc);
    BSDFSampler* s = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(s, nullptr);
    c.expect(s, m);
    m.bsdfs->deleteBSDF(rc, s, nullptr);
  }
}

// The specular layer's reflectance (a white specular colour, amount 1) is
// the dielectric Fresnel factor of ior 1.5 at the incidence angle.
TEST(BRDFSSS2Test, FresnelOfTheSpecularLayer) {
  Loaded m("BRDFSSS2Complex");
  ASSERT_TRUE(m.ok());
  m.set("trace_reflections", true);
  m.frame();
  for (double degrees : {0.0, 30.0, 60.0, 85.0}) {
    SCOPED_TRACE(degrees);
    const double theta = degrees * M_PI / 180;
    ShadingTestContext rc;
    rc.lookAlong(Vector(float(std::sin(theta)), 0, float(-std::cos(theta))));
    BSDFSampler* s = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(s, nullptr);
    const double f = dielectricFresnel(theta, 1.5);
    EXPECT_NEAR(complexOf(s).phong.filterColor.g, f, 1e-5);
    EXPECT_NEAR(complexOf(s).phong.transmissionColor.g, 1 - f, 1e-5);
    m.bsdfs->deleteBSDF(rc, s, nullptr);
  }
  // Leaving the medium past the critical angle: all reflected.
  EXPECT_EQ(sssFresnel(normalize(Vector(0.9f, 0, 0.3f)), Vector(0, 0, 1), 1.5f), 1.0f);
}

// An unset scatter_radius_mult is 1 in BRDFSSS2 (not its registered 2) and
// 2 in BRDFSSS2Complex: the same coefficients as the value given plainly.
TEST(BRDFSSS2Test, RadiusMultiplierFallbacks) {
  for (const auto& [name, unsetValue, otherValue] :
       {std::tuple{"BRDFSSS2", 1.0f, 2.0f}, std::tuple{"BRDFSSS2Complex", 2.0f, 1.0f}}) {
    const char* type = name;
    float unsetIs = unsetValue, other = otherValue;
    SCOPED_TRACE(type);
    auto sigma = [&](float* mult) {
      Loaded m(type);
      if (mult) m.set("scatter_radius_mult", *mult);
      m.set("scatter_radius", Color(0.3f));
      m.frame();
      ShadingTestContext rc;
      rc.lookAlong(view);
      BSDFSampler* s = m.bsdfs->newBSDF(rc, 0, nullptr);
      const Color c = s ? extinction(s, type) : Color(-1.0f);
      m.bsdfs->deleteBSDF(rc, s, nullptr);
      return c;
    };
    const Color unset = sigma(nullptr);
    EXPECT_EQ(unset, sigma(&unsetIs));
    EXPECT_NE(unset, sigma(&other));
  }
}

// One pool per render thread; blocks of ten; the last element given back
// is the first one taken; null given back does nothing; the pools are gone
// after renderEnd.
TEST(BRDFSSS2Test, Pools) {
  Loaded m("BRDFSSS2Complex");
  ASSERT_TRUE(m.ok());
  ThreadManager threads(3);
  m.renderer.getSequenceData().threadManager = &threads;
  m.frame();
  BRDFSSS2Complex* p = m.object<BRDFSSS2Complex>();
  ShadingTestContext rc;
  rc.lookAlong(view);
  std::vector<BSDFSampler*> taken;
  for (int i = 0; i < 11; i++) taken.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
  EXPECT_EQ(p->pools.blockCount(0), 2) << "the eleventh opens a second block";
  EXPECT_EQ(p->pools.inUse(0), 11);
  EXPECT_EQ(p->pools.blockCount(2), 0);
  ShadingTestContext other;
  other.threadIndex = 2;
  other.lookAlong(view);
  BSDFSampler* fromOther = m.bsdfs->newBSDF(other, 0, nullptr);
  EXPECT_EQ(p->pools.inUse(2), 1);
  m.bsdfs->deleteBSDF(other, fromOther, nullptr);
  for (BSDFSampler* s : taken) m.bsdfs->deleteBSDF(rc, s, nullptr);
  EXPECT_EQ(p->pools.inUse(0), 0);
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), taken.back()) << "the last given back is taken first";
  m.bsdfs->deleteBSDF(rc, taken.back(), nullptr);
  m.bsdfs->deleteBSDF(rc, nullptr, nullptr);
  EXPECT_EQ(p->pools.inUse(0), 0);
  m.endRender();
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr) << "no pools after renderEnd";
  m.renderer.getSequenceData().threadManager = nullptr;
}

// Eight render threads take and give back BSDFs of their own pools at once,
// 10^5 rounds each (three at a time, so a round reuses the last given
// back): after one warm-up round nothing is allocated, every round gets
// the same three elements, and nothing is left out. Under the thread
// sanitizer (label threads) this is the pools' race check.
TEST(BRDFSSS2Test, PoolsOfEightThreadsAllocateNothingAfterWarmUp) {
  constexpr int kThreads = 8, kRounds = 100000, kHeld = 3;
  Loaded m("BRDFSSS2Complex");
  ASSERT_TRUE(m.ok());
  ThreadManager threads(kThreads);
  m.renderer.getSequenceData().threadManager = &threads;
  m.frame();
  BRDFSSS2Complex* p = m.object<BRDFSSS2Complex>();
  std::vector<ShadingTestContext> contexts(kThreads);
  std::vector<std::vector<BSDFSampler*>> warm(kThreads, std::vector<BSDFSampler*>(kHeld));
  for (int t = 0; t < kThreads; t++) {
    contexts[size_t(t)].threadIndex = t;
    contexts[size_t(t)].lookAlong(view);
    for (BSDFSampler*& s : warm[size_t(t)]) s = m.bsdfs->newBSDF(contexts[size_t(t)], 0, nullptr);
    for (BSDFSampler* s : warm[size_t(t)]) m.bsdfs->deleteBSDF(contexts[size_t(t)], s, nullptr);
  }
  // The count covers the rounds alone: the threads' own start and end
  // allocate, so each waits for the count to stop before it ends (a thread
  // done early would otherwise end while the others still count), and only
  // the eight threads count (the renderer's own threads may allocate).
  std::atomic<int> strays{0}, arrived{0}, finished{0};
  std::atomic<bool> go{false}, stopped{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; t++)
    workers.emplace_back([&, t] {
      ShadingTestContext& rc = contexts[size_t(t)];
      BSDFSampler* held[kHeld];
      Testing::MallocCounter::enroll();
      arrived++;
      while (!go) std::this_thread::yield();
      for (int round = 0; round < kRounds; round++) {
        for (BSDFSampler*& s : held) s = m.bsdfs->newBSDF(rc, 0, nullptr);
        for (int i = 0; i < kHeld; i++)
          if (std::find(warm[size_t(t)].begin(), warm[size_t(t)].end(), held[i]) == warm[size_t(t)].end()) strays++;
        for (BSDFSampler* s : held) m.bsdfs->deleteBSDF(rc, s, nullptr);
      }
      finished++;
      while (!stopped) std::this_thread::yield();
    });
  const bool counted = Testing::MallocCounter::available();
  while (arrived < kThreads) std::this_thread::yield();
  Testing::MallocCounter::startEnrolled();
  go = true;
  while (finished < kThreads) std::this_thread::yield();
  const long allocations = Testing::MallocCounter::stop();
  stopped = true;
  for (std::thread& w : workers) w.join();
  if (counted) EXPECT_EQ(allocations, 0);
  EXPECT_EQ(strays, 0) << "an element that was not one of the thread's warm ones";
  for (int t = 0; t < kThreads; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(p->pools.inUse(t), 0);
    EXPECT_EQ(p->pools.blockCount(t), 1);
  }
  m.endRender();
  m.renderer.getSequenceData().threadManager = nullptr;
}

// The channels list: only render channels give ids; empty after renderEnd.
TEST(BRDFSSS2Test, ChannelIds) {
  Loaded m("BRDFSSS2Complex");
  ASSERT_TRUE(m.ok());
  loadPluginLibraries(m.manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestLightTex.so", nullptr, nullptr);
  Plugin* c1 = m.add("TestRenderChannel", "c1");
  ASSERT_NE(c1, nullptr);
  m.setOn(c1, "channel_id", TeskParamValue::ofInt(133));
  TestTexture notAChannel(0.5f);
  m.set("channels", m.list({&notAChannel, nullptr, c1}));
  m.frameAll();
  BRDFSSS2Complex* p = m.object<BRDFSSS2Complex>();
  ASSERT_EQ(p->channelIds.count(), 1);
  EXPECT_EQ(p->channelIds[0], 133);
  m.endRender();
  EXPECT_EQ(p->channelIds.count(), 0);
  EXPECT_EQ(p->channels.count(), 0);
}

SSSLightMap& mapOf(Plugin* p) {
  return static_cast<SSS2PluginBase<FastSSS2BSDF>*>(
             static_cast<TeskBSDF*>(static_cast<BSDFInterface*>(p->getInterface(EXT_BSDF))))
      ->map;
}
TeskPluginInterface* teskOf(Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); }

// Two plug-ins of one prepass_id share the first one's map owner (the
// second registers nothing); with 0 each registers its own; a second
// render registers afresh.
TEST(BRDFSSS2Test, PrepassIdSharing) {
  for (int id : {3, 0}) {
    SCOPED_TRACE(id);
    Loaded m("BRDFSSS2Complex", "a");
    Plugin* b = m.add("BRDFSSS2", "b");
    ASSERT_TRUE(m.ok() && b);
    m.set("prepass_id", id);
    m.setOn(b, "prepass_id", TeskParamValue::ofInt(id));
    SSSLightMap& a = m.object<BRDFSSS2Complex>()->map;
    for (int render = 0; render < 2; render++) {
      SCOPED_TRACE(render);
      m.frame();
      teskOf(b)->renderBegin(&m.renderer);
      EXPECT_GE(a.map_index, 0);
      EXPECT_EQ(a.shared_map, &a);
      if (id != 0) {
        EXPECT_EQ(mapOf(b).shared_map, &a);
        EXPECT_EQ(mapOf(b).map_index, -1);
      } else {
        EXPECT_EQ(mapOf(b).shared_map, &mapOf(b));
        EXPECT_GE(mapOf(b).map_index, 0);
        EXPECT_NE(mapOf(b).map_index, a.map_index);
      }
      m.endRender();
      teskOf(b)->renderEnd(&m.renderer);
      EXPECT_EQ(m.renderer.getInterface(EXT_SSS_PREPASS), nullptr) << "nothing attached between renders";
    }
  }
}

// The plug-in holding the render's registry ends its render before another
// one whose entry it holds, and that one is deleted before the next render:
// the next render's look-up of that id finds nothing (ASan: nothing read of
// the deleted plug-in) and registers afresh.
TEST(BRDFSSS2Test, PrepassIdOfADeletedPlugin) {
  Loaded m("BRDFSSS2Complex", "a");
  Plugin* gone = m.manager->newPluginByName("BRDFSSS2", nullptr, 0);  // the manager's own id: deleted by it
  Plugin* later = m.add("BRDFSSS2", "later");
  ASSERT_TRUE(m.ok() && gone && later);
  m.set("prepass_id", 3);
  m.setOn(gone, "prepass_id", TeskParamValue::ofInt(4));
  m.setOn(later, "prepass_id", TeskParamValue::ofInt(4));
  m.frame();
  teskOf(gone)->renderBegin(&m.renderer);
  m.endRender();
  teskOf(gone)->renderEnd(&m.renderer);
  m.manager->deletePlugin(gone);
  m.frame();
  teskOf(later)->renderBegin(&m.renderer);
  EXPECT_EQ(mapOf(later).shared_map, &mapOf(later));
  EXPECT_GE(mapOf(later).map_index, 0);
  teskOf(later)->renderEnd(&m.renderer);
}

// prepass_fileName in the saving mode: an empty name or a folder is
// refused with one message naming the plug-in; no file is used.
TEST(BRDFSSS2Test, SavedMapNameRefused) {
  for (const char* name : {"", "/tmp"}) {
    SCOPED_TRACE(name);
    Loaded m("BRDFSSS2Complex");
    ASSERT_TRUE(m.ok());
    m.set("prepass_mode", 1);
    m.set("prepass_fileName", TeskParamValue::ofText(name));
    m.frame();
    m.frame();
    const std::vector<std::string> w = m.messages();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("sss1: prepass_fileName "), std::string::npos) << w[0];
    EXPECT_EQ(m.object<BRDFSSS2Complex>()->map.no_file, 1);
  }
}

// A truncated or hostile map file in the loading mode: one message naming
// the frame's file and the plug-in, and the frame gets no multiple
// scattering (an empty tree), whatever the bytes.
TEST(BRDFSSS2Test, BrokenMapFileInTheLoadingMode) {
  TempFolder dir;
  const std::string cases[] = {"", "TRSS", std::string(64, '\xff'), std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    dir.write("skin0000.trsssmap", bytes);
    Loaded m("BRDFSSS2Complex");
    ASSERT_TRUE(m.ok());
    m.set("prepass_mode", 2);
    m.set("prepass_fileName", TeskParamValue::ofText(dir.file("skin.trsssmap")));
    m.frame();
    SSSLightMap& owner = m.object<BRDFSSS2Complex>()->map;
    GlossyInterpolationMap* map = owner.newIrradianceMap();
    ASSERT_NE(map, nullptr);
    const std::vector<std::string> lines = m.lines("Unable to read SSS irradiance map file");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(dir.file("skin0000.trsssmap")), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("sss1"), std::string::npos) << lines[0];
    EXPECT_EQ(owner.illumination.getRoot(), nullptr);
    owner.deleteIrradianceMap(map);
  }
}

// Values no scattering can use: one message each naming the plug-in and
// the parameter, and a finite BSDF.
TEST(BRDFSSS2Test, BadSceneValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const char* type : {"BRDFSSS2", "BRDFSSS2Complex"}) {
    SCOPED_TRACE(type);
    Loaded m(type);
    ASSERT_TRUE(m.ok());
    m.set("scale", nan);
    m.set("ior", nan);
    m.set("single_scatter", 9);
    m.frame();
    m.frame();
    const std::vector<std::string> w = m.messages();
    for (const char* param : {"scale", "ior", "single_scatter"}) {
      SCOPED_TRACE(param);
      int found = 0;
      for (const std::string& line : w) found += line.find(std::string("sss1: ") + param + " ") != std::string::npos;
      EXPECT_EQ(found, 1);
    }
    ShadingTestContext rc;
    rc.lookAlong(view);
    BSDFSampler* s = m.bsdfs->newBSDF(rc, 0, nullptr);
    ASSERT_NE(s, nullptr);
    const Color sigma = extinction(s, type);
    EXPECT_TRUE(std::isfinite(sigma.r) && std::isfinite(sigma.g) && std::isfinite(sigma.b));
    m.bsdfs->deleteBSDF(rc, s, nullptr);
  }
}

}  // namespace
