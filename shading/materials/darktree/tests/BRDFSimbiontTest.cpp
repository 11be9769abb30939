// The built DarkTree BRDF over the engine stand-in (platform/darktree): how
// a material loads or fails, the channels reaching the layers, the engine's
// throws call by call, the tweaks fed, the bump and opacity cache, the
// context restored exactly, the calling thread's numeric locale, a white
// furnace and a coat under the environment through tesk-render. (The threads' cases are in
// BRDFSimbiontThreadsTest.cpp.)
#include "platform/testing/TestTexture.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/materials/darktree/tests/SimbiontFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace TUtils;
using TUtils::Testing::TestTexture;

namespace {

TEST_F(Simbiont, LoadOutcomesAndTheFallbackSurface) {
  const struct {
    const char* label;
    std::string file;  // the `file` parameter
    std::string says;  // a warning or information naming the file
    bool shaded;       // type 4: the engine's channels are used
  } cases[] = {
      {"type 4", material("type 4\nchannel 0 const 0.2 0.4 0.6\n", "ok.dtm"), "loaded.", true},
      {"type 0", material("type 0\n", "f"), "DarkTree material \"" + dir.file("f") + "\" failed to load.", false},
      {"another type", material("type 7\n", "seven.dtm"), "is of invalid type.", false},
      {"truncated", dir.write("cut.dtm", "dtematerial 1\ntype 4\nchannel 0 con"), "failed to load.", false},
      {"missing", dir.file("none.dtm"), "failed to load.", false},
      {"empty name", "", "DarkTree material \"\" failed to load.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    markLog();
    frameWith(c.file);
    std::string says = c.says;
    if (says.find("DarkTree material") == std::string::npos) says = "\"" + c.file + "\" " + says;
    const auto lines = linesSince(says);
    ASSERT_EQ(lines.size(), 1u) << says;
    EXPECT_NE(lines[0].find("[BRDFSimbiont] dt: "), std::string::npos) << lines[0];
    MyBSDF* b = take();
    ASSERT_NE(b, nullptr);
    expectColor(b->diffuse.diffuseColor, c.shaded ? Color(0.2f, 0.4f, 0.6f) : Color(1, 0, 0));
    expectColor(b->getTransparency(rc), Color(0, 0, 0));
    giveBack(b);
    dt.tesk->frameEnd(&dt.renderer);
  }
}

TEST_F(Simbiont, ChannelsReachTheirLayers) {
  frameWith(material("type 4\nchannel 0 const 0.2 0.4 0.6\nchannel 3 const 0.5\nchannel 6 const 0.25\n"
                     "channel 10 const 1\nchannel 13 const 0.3\nchannel 16 const 1.3\nchannel 5 const 2\n"
                     "channel 22 const 0.75\n"));
  MyBSDF* b = take();
  ASSERT_NE(b, nullptr);
  expectColor(b->diffuse.diffuseColor, Color(0.1f, 0.2f, 0.3f));
  expectColor(b->specular.filterColor, Color(0.2f, 0.4f, 0.6f) * 0.25f) ;
  expectColor(b->mirrorLayer.transparency, Color(0.7f));
  EXPECT_NEAR(b->glass.ior, 1.3f, 1e-6);
  expectColor(b->light.lightColor, Color(0.4f, 0.8f, 1.2f));
  expectColor(b->coat.filterColor, Color(0.0f), "no coat amount");
  EXPECT_NEAR(b->getLayerWeight(4).r, 0.75f * 0.7f, 1e-5) << "the diffuse behind the opacity and the mirror";
  expectColor(b->getTransparency(rc), Color(0.25f), "1 - opacity");
  giveBack(b);
}

TEST_F(Simbiont, ValuesThatAreNotFiniteGiveTheDefaults) {
  frameWith(material("type 4\nchannel 0 const nan 0.4 0.6\nchannel 22 const inf\n", "nan.dtm"));
  MyBSDF* b = take();
  ASSERT_NE(b, nullptr);
  expectColor(b->diffuse.diffuseColor, Color(1, 0, 0));
  expectColor(b->getTransparency(rc), Color(0.0f));
  giveBack(b);
  const auto lines = dt.lines("not finite");
  ASSERT_EQ(lines.size(), 1u) << "reported once a frame";
  EXPECT_NE(lines[0].find("[BRDFSimbiont] dt: "), std::string::npos);
  EXPECT_NE(lines[0].find("nan.dtm"), std::string::npos);
}

// The engine's start-up is once per process: this case needs a process of
// its own, as ctest runs every case.
TEST_F(Simbiont, ThrowsOfEveryCallGiveAWarningAndTheFallback) {
  const std::string good = material("type 4\nchannel 0 const 0.2 0.4 0.6\ntweak shine 7 1\n");
  dt.set("tweak_enable_0", true);
  dt.set("tweak_name_0", TeskParamValue::ofText("shine"));
  TestTexture shine(0.5f);
  dt.set("tweak_float_0", static_cast<PluginBase*>(&shine));
  auto frameThrowing = [&](const char* call) {
    markLog();
    dteClearCallLog();
    if (call) setenv("DTE_THROW", call, 1);
    frameWith(good);
    MyBSDF* b = take();
    unsetenv("DTE_THROW");
    EXPECT_NE(b, nullptr);
    const Color d = b ? b->diffuse.diffuseColor : Color(0.0f);
    if (b) giveBack(b);
    dt.tesk->frameEnd(&dt.renderer);
    return d;
  };
  // Start-up failures: the fallback, and the start-up tried again next frame.
  expectColor(frameThrowing("dteInitialize"), Color(1, 0, 0));
  if (callsOf("dteInitialize") == 0) GTEST_SKIP() << "the engine was started earlier in this process";
  EXPECT_TRUE(said("Failed to initialize DarkTree engine"));
  expectColor(frameThrowing("dteComponentLibsAdd"), Color(1, 0, 0));
  EXPECT_EQ(callsOf("dteInitialize"), 1) << "tried again";
  EXPECT_TRUE(said("Failed to add DarkTree components from"));
  // A failed rebuild: no material this frame, the engine counts as started after.
  expectColor(frameThrowing("dteComponentLibsRebuild"), Color(1, 0, 0));
  EXPECT_TRUE(said("failed to load."));
  expectColor(frameThrowing(nullptr), Color(0.2f, 0.4f, 0.6f));
  EXPECT_EQ(callsOf("dteInitialize"), 0) << "started once";

  const struct {
    const char* call;
    const char* says;
    Color diffuse;
  } cases[] = {
      {"dteCreate", "Error creating DarkTree engine instance: dteCreate: error injected\n", Color(1, 0, 0)},
      {"dteLoad", "Error creating DarkTree engine instance", Color(1, 0, 0)},
      {"dteType", "Error creating DarkTree engine instance", Color(1, 0, 0)},
      // Each warning ends its line.
      {"dteTweak_AccessTag", "DarkTree tweak \"shine\" could not be resolved; it is not used\n", Color(0.2f, 0.4f, 0.6f)},
      {"dteTweak_Type", "DarkTree tweak \"shine\" could not be resolved; it is not used\n", Color(0.2f, 0.4f, 0.6f)},
      {"dteEvaluate", "failed to evaluate", Color(1, 0, 0)},
      {"dteDestroy", nullptr, Color(0.2f, 0.4f, 0.6f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    expectColor(frameThrowing(c.call), c.diffuse);
    if (c.says) EXPECT_TRUE(said(c.says));
  }
  expectColor(frameThrowing(nullptr), Color(0.2f, 0.4f, 0.6f), "the next frame is whole again");
}

TEST_F(Simbiont, OnlyEnabledResolvedTweaksAreFed) {
  const std::string path = material("type 4\nchannel 6 tweak 7\ntweak shine 7 1\n");
  TestTexture shine(0.75f);
  dt.set("tweak_enable_11", true);
  dt.set("tweak_name_11", TeskParamValue::ofText("shine"));
  dt.set("tweak_float_11", static_cast<PluginBase*>(&shine));
  dt.set("tweak_name_4", TeskParamValue::ofText("shine"));  // not enabled
  frameWith(path);
  EXPECT_EQ(object()->settings.tweakSlots, 12);
  EXPECT_EQ(callsOf("dteTweak_AccessTag"), 1);
  EXPECT_EQ(object()->settings.tweaks[11].kind, tweakKindFloat);
  MyBSDF* b = take();
  ASSERT_NE(b, nullptr);
  expectColor(b->specular.filterColor, Color(0.75f), "the specular amount from the tweak");
  EXPECT_EQ(callsOf("dteEvaluate 6 tweaks 1"), 1);
  giveBack(b);
  dt.tesk->frameEnd(&dt.renderer);

  // A name the engine does not know gets tag -1 and is not fed.
  dteClearCallLog();
  dt.set("tweak_name_11", TeskParamValue::ofText("unknown"));
  frameWith(path);
  EXPECT_EQ(object()->settings.tweaks[11].tag, -1);
  b = take();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(callsOf("dteEvaluate 6 tweaks 0"), 1);
  giveBack(b);
}

TEST_F(Simbiont, OneShadingEventEvaluatesBumpAndOpacityOnce) {
  frameWith(material("type 4\nchannel 21 const 0.3 0 1\nchannel 17 const 1\nchannel 19 const 0.1\n"
                     "channel 20 const 0.5\n"));
  rc.rayresult.normal = normalize(Vector(0.1f, 0.2f, 1));
  rc.rayresult.hitPoint = TracePoint(0.1, -0.3, 0.7);
  const Vector n = rc.rayresult.normal;
  const TracePoint p = rc.rayresult.hitPoint;
  MyBSDF* first = take();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::memcmp(&rc.rayresult.normal, &n, sizeof n), 0);
  EXPECT_EQ(std::memcmp(&rc.rayresult.hitPoint, &p, sizeof p), 0);
  EXPECT_GT(first->outerBump.bumpVector.length(), 0.1f) << "the bump turns the normal";
  // The outer wrapper turns n toward the engine's normal.
  const Vector bumped = bumpedNormal(bumpModeTextureDifferences, first->outerBump.bumpVector, n, false);
  EXPECT_GT(dotf(normalize(bumped), normalize(Vector(0.3f, 0, 1))), 0.9999f);
  EXPECT_EQ(callsOf("dteEvaluate 21"), 1);
  EXPECT_EQ(callsOf("dteEvaluate 22"), 1);
  MyBSDF* second = take();
  EXPECT_EQ(callsOf("dteEvaluate 21"), 1) << "the cache answers for the same stamp and depth";
  EXPECT_EQ(callsOf("dteEvaluate 22"), 1);
  EXPECT_EQ(second->outerBump.bumpVector, first->outerBump.bumpVector);
  giveBack(second);
  giveBack(first);
  rc.rayDepth = 1;
  giveBack(take());
  EXPECT_EQ(callsOf("dteEvaluate 22"), 2) << "another depth";
  rc.shadeStamp = 2;
  rc.rayFlags = rayFlagShadow;
  dteClearCallLog();
  giveBack(take());
  EXPECT_EQ(callsOf("dteEvaluate"), 2) << "a shadow ray asks only for bump and opacity";
}

TEST_F(Simbiont, TranslucencyFlipsTheNormalForTheSetUpOnly) {
  frameWith(material("type 4\nchannel 15 const 0.5\n"));
  rc.rayresult.normalFlipped = 1;
  const TeskHitResult before = rc.rayresult;
  MyBSDF* b = take();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rc.rayresult.normalFlipped, 1);
  EXPECT_EQ(std::memcmp(&rc.rayresult.normal, &before.normal, sizeof(Vector)), 0);
  EXPECT_EQ(std::memcmp(&rc.rayresult.gnormal, &before.gnormal, sizeof(Vector)), 0);
  EXPECT_EQ(b->sideMatching, 0) << "one-sided";
  EXPECT_EQ(b->diffuse.sideSelect, 0);
  expectColor(b->diffuse.transparency, Color(0.5f));
  giveBack(b);
}

TEST(BRDFSimbiontRender, WhiteFurnace) {
  MtlTempFolder dir;
  const std::string path = dir.write("white.dtm", "dtematerial 1\ntype 4\nchannel 0 const 1 1 1\nend\n");
  FurnaceScene s = closeSphereFurnace("BRDFSimbiont", "{\"file\": \"" + path + "\"}", 16);
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "furnace", s, image, depth, errors)) << errors;
  EXPECT_EQ(errors.find("failed to load"), std::string::npos) << errors;
  const Mean m = objectMean(image, depth);
  std::printf("  white furnace: %.4f %.4f %.4f over %d pixels\n", m.rgb[0], m.rgb[1], m.rgb[2], m.pixels);
  ASSERT_GT(m.pixels, image.width * image.height / 4);
  for (int ch = 0; ch < 3; ch++) {
    EXPECT_LE(m.rgb[ch], 1.02) << "channel " << ch;
    EXPECT_GT(m.rgb[ch], 0.95) << "channel " << ch;
  }
}

// The coat and specular layers trace no reflections (highlights only): in
// an environment with no light besides, a glossy coat over clay leaves the
// ball pixel by pixel as it is without the coat. (The environment reaches a
// highlight-only lobe through no reflection of its own; lit by uniform
// samples of the sphere, a coat of glossiness 0.95, Blinn exponent 35777,
// showed as single pixels a hundred times too bright, more with more
// samples.)
TEST(BRDFSimbiontRender, ACoatOfHighlightsAddsNoFirefliesUnderTheEnvironment) {
  MtlTempFolder dir;
  auto clay = [&](const char* name, float coat) {
    return dir.write(name, std::string("dtematerial 1\ntype 4\nchannel 0 const 0.8 0.35 0.12\nchannel 3 const 1\n"
                                       "channel 17 const ") +
                               std::to_string(coat) + "\nchannel 18 const 0.9\nend\n");
  };
  Image images[2], depth;
  for (int coated = 0; coated < 2; coated++) {
    std::string errors;
    FurnaceScene s = closeSphereFurnace("BRDFSimbiont",
                                        "{\"file\": \"" + clay(coated ? "coat.dtm" : "bare.dtm", coated ? 1.0f : 0.0f) +
                                            "\"}",
                                        32);
    // Enough samples that the old lighting's fireflies (about one in four
    // thousand samples) show every time.
    s.width = s.height = 32;
    ASSERT_TRUE(renderFurnace(dir, coated ? "coat" : "bare", s, images[coated], depth, errors)) << errors;
  }
  double brightest = 0;
  for (int y = 0; y < images[0].height; y++)
    for (int x = 0; x < images[0].width; x++)
      for (int ch = 0; ch < 3; ch++) {
        brightest = std::max(brightest, double(images[1].pixel(x, y)[ch]));
        EXPECT_NEAR(images[1].pixel(x, y)[ch], images[0].pixel(x, y)[ch], 0.03)
            << "pixel " << x << ", " << y << " channel " << ch;
      }
  // The environment's radiance is 1 and the clay reflects less (the image
  // filter's overshoot at the silhouette aside).
  EXPECT_LE(brightest, 1.02);
}

}  // namespace
