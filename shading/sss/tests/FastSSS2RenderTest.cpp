// The SSS2 BSDF through tesk-render, with the test material
// tesk_TestFastSSS2Mtl on a sphere: its energy in a uniform white
// environment (the target reflectance without single scattering, never
// above 1 in any mode), the same image on 1 and 8 threads, the SSS render
// channel 133 against the difference of two renders, and the material's
// bad values (finite pixels, one message each).
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/SphereMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TUtils;

namespace fastsss2render {

// Width and height of each render. The channel test walks the image in whole 16 x 16 regions, so
// this has to stay a multiple of 16 or its loops would read past the last row and column; 32 gives
// four regions.
constexpr int size = 32;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The sphere of the test material (its parameters `mtl`) in an environment
// of grey `env`, lit by an omni light unless `lit` is false; the render
// block's extra entries `render`.
std::string sphereScene(const TempFolder& dir, const std::string& name, const std::string& mtl, float env, bool lit,
                        const std::string& render = "") {
  // `name` is used for both the scene file and the image it writes, so two scenes in one folder
  // need different names. `render` is pasted straight after the output entry and has to start with
  // its own comma; `mtl` sits alone between braces and must not end with one.
  const std::string e = std::to_string(env), n = std::to_string(size);
  std::string light;
  // The light's text starts with a comma because it follows the sphere's node in the plugin list;
  // when unlit, the empty string leaves the JSON valid.
  if (lit)
    light = R"(, {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0],
        [0, 0, 1]], "offset": [2, 3, 3]}, "intensity": 20, "shadowRadius": 0}})";
  return dir.write(name + ".json", R"({"render": {"width": )" + n + R"(, "height": )" + n +
                                       R"(, "samples": 2, "seed": 5, "output": )" + inQuotes(dir.file(name + ".exr")) +
                                       render + R"(,
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 34}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [)" + e + "," + e + "," + e +
                                       R"(], "gi_color": [)" + e + "," + e + "," + e + R"(]}},
      )" + sphereMeshPlugin("ball") + R"(,
      {"type": "TestFastSSS2Mtl", "name": "skin", "params": {)" + mtl + R"(}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@skin"}})" +
                                       light + "]}");
}

RunResult renderScene(const std::string& scene, int threads = 2) {
  return runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q -threads " +
                   std::to_string(threads) + " " + scene);
}

// The pixels wholly on the sphere: alpha 1.
template <class F>
void onSphere(const Image& img, F f) {
  // Rim pixels mix the sphere with the environment behind it and would blur any check on the
  // material, so they are skipped; the threshold just below 1 leaves room for rounding in the
  // alpha.
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++)
      if (img.pixel(x, y)[3] >= 0.9999f) f(x, y, img.pixel(x, y));
}

// With radiance 1 arriving from every direction, a surface that reflects a fraction of the light
// shows that fraction as its pixel value. The image can thus be read directly as reflectance, and
// a value above 1 would mean that energy was created.
TEST(FastSSS2RenderTest, WhiteEnvironmentShowsTheTargetAndNeverMore) {
  TempFolder dir;
  // Rows with `exact` false are held only to the upper bound of 1; their `target` is not compared
  // with anything.
  struct Case {
    const char* label;
    std::string mtl;
    float target;
    bool exact;  // the image is the target (2%) where the sphere faces the camera
  } cases[] = {
      {"no single scattering, target 0.3", R"("single_scatter": 0, "target": [0.3, 0.3, 0.3])", 0.3f, true},
      {"no single scattering, target 0.8", R"("single_scatter": 0, "target": [0.8, 0.8, 0.8])", 0.8f, true},
      {"no single scattering, white", R"("single_scatter": 0, "target": [1, 1, 1])", 1.0f, true},
      // The pre-pass samples carry the indirect light; fine enough for no blur.
      {"no single scattering, GI in the samples",
       R"("single_scatter": 0, "scatter_gi": true, "prepass_rate": 0, "prepass_blur": 0.2, "target": [0.8, 0.8, 0.8])",
       0.8f, true},
      {"simple single scattering, white", R"("single_scatter": 1, "target": [1, 1, 1])", 1.0f, false},
      {"simple single scattering, 0.8", R"("single_scatter": 1, "target": [0.8, 0.8, 0.8])", 0.8f, false},
      {"traced single scattering, white", R"("single_scatter": 2, "single_scatter_subdivs": 2, "target": [1, 1, 1])",
       1.0f, false},
      {"traced through the medium, white",
       R"("single_scatter": 2, "with_volume": true, "single_scatter_subdivs": 2, "target": [1, 1, 1])", 1.0f, false},
      {"traced through the medium, back lighting, 0.8",
       R"("single_scatter": 2, "with_volume": true, "back_lighting": true, "target": [0.8, 0.8, 0.8])", 0.8f, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "white" + std::to_string(index++);
    const std::string scene = sphereScene(dir, name, c.mtl, 1.0f, false);
    const RunResult r = renderScene(scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image img = readImage(dir.file(name + ".exr"));
    float largest = 0;
    // The mean uses the red channel alone, which is enough because the targets of the exact rows
    // are grey.
    double centre = 0;
    int centred = 0, on = 0;
    onSphere(img, [&](int x, int y, const float* p) {
      on++;
      largest = std::max({largest, p[0], p[1], p[2]});
      const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
      // Keeps pixel centres less than size / 4 = 8 pixels from the middle of the image (squared
      // distance below 1024 / 16 = 64), where the sphere faces the camera, and leaves out the
      // grazing rim.
      if (dx * dx + dy * dy < size * size / 16.0) centre += p[0], centred++;
    });
    // More than 256 of the 1024 pixels must be on the sphere; with none there, `largest` would
    // stay 0 and the bound below would pass without testing anything.
    ASSERT_GT(on, size * size / 4);
    EXPECT_LE(largest, 1.0f + 1e-4f);
    // The tolerance is relative: 0.006 for a target of 0.3, 0.016 for 0.8.
    if (c.exact) EXPECT_NEAR(centre / centred, c.target, 0.02 * c.target);
  }
}

TEST(FastSSS2RenderTest, OneAndEightThreadsGiveTheSameImage) {
  TempFolder dir;
  const std::string scene =
      sphereScene(dir, "threads", R"("prepass_rate": -1, "single_scatter": 2, "single_scatter_subdivs": 2,
        "mean_free_path": [20, 10, 5], "back_lighting": true)",
                  0.2f, true);
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("threads.exr"), dir.file("threads8.exr"), one, eight));
  // No tolerance here: a single differing value fails, so the result must not depend on how work
  // is shared between threads.
  EXPECT_EQ(differingValues(one, eight), 0);
  // Two black images would also be equal, so the sphere must show some light as well.
  float largest = 0;
  onSphere(one, [&](int, int, const float* p) { largest = std::max(largest, p[0]); });
  EXPECT_GT(largest, 0.05f) << "the sphere is lit";
}

// Channel 133 holds what the scattering adds: the image less a render
// without multiple and single scattering, per 16 x 16 region. The pre-pass
// is fine enough (rate 0, a small blur) that the blur factor is 1.
TEST(FastSSS2RenderTest, SSSChannelIsWhatTheScatteringAdds) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string with, without;
    float env;
  } cases[] = {
      {"multiple scattering under a grey sky", R"("single_scatter": 0)",
       R"("single_scatter": 0, "front_lighting": false, "back_lighting": false)", 0.3f},
      {"multiple and simple single scattering", R"("single_scatter": 1)",
       R"("single_scatter": 0, "front_lighting": false, "back_lighting": false)", 0.0f},
  };
  // Ends with a comma so that a case's own parameters can follow directly.
  const std::string common = R"("prepass_rate": 0, "prepass_blur": 0.2, "mean_free_path": [20, 10, 5], )";
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The declarators are evaluated in order, so both names get the same number (with0, without0)
    // before the index moves on.
    const std::string a = "with" + std::to_string(index), b = "without" + std::to_string(index++);
    RunResult r = renderScene(sphereScene(dir, a, common + c.with, c.env, true, R"(, "channels": [133])"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    r = renderScene(sphereScene(dir, b, common + c.without, c.env, true));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image with = readImage(dir.file(a + ".exr")), without = readImage(dir.file(b + ".exr"));
    const Image channel = readImage(dir.file(a + ".133.exr"));
    ASSERT_EQ(channel.width, size);
    double total = 0;
    for (int ry = 0; ry < size; ry += 16)
      for (int rx = 0; rx < size; rx += 16)
        for (int k = 0; k < 3; k++) {
          // The sums are signed, so per-pixel differences of opposite sign cancel within a region
          // before the means over its 256 pixels are compared.
          double diff = 0, held = 0;
          for (int y = ry; y < ry + 16; y++)
            for (int x = rx; x < rx + 16; x++) {
              diff += with.pixel(x, y)[k] - without.pixel(x, y)[k];
              held += channel.pixel(x, y)[k];
            }
          total += held;
          // 2% of the region's mean plus a small absolute part, without which a region with almost
          // no scattering would have almost no tolerance. A mean difference of 0.1 allows 0.0022.
          EXPECT_NEAR(held / 256, diff / 256, 0.02 * std::fabs(diff / 256) + 2e-4) << rx << "," << ry << " " << k;
        }
    // If the channel and the difference were both zero, every region above would agree; this sum
    // over all pixels and channels rules that out.
    EXPECT_GT(total, 1.0) << "the scattering adds light";
  }
}

TEST(FastSSS2RenderTest, BadValuesRenderFiniteWithOneMessageEach) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string mtl;
    const char* says;  // the parameter the message names
  } cases[] = {
      {"negative target", R"("target": [-0.5, 0.5, 0.5])", "target"},
      {"negative mean free path", R"("mean_free_path": [10, -3, 10])", "mean_free_path"},
      {"ior 0", R"("ior": 0)", "ior"},
      {"ior -1", R"("ior": -1, "single_scatter": 1)", "ior"},
      {"phase_function 1", R"("phase_function": 1, "single_scatter": 1)", "phase_function"},
      {"phase_function -1", R"("phase_function": -1, "single_scatter": 2, "single_scatter_subdivs": 1)",
       "phase_function"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "bad" + std::to_string(index++);
    const RunResult r = renderScene(sphereScene(dir, name, R"("prepass_rate": -2, )" + c.mtl, 0.5f, true));
    // A bad value must not abort the render: the exit code stays 0 and the image is still written.
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image img = readImage(dir.file(name + ".exr"));
    // Checks the whole image, alpha and background included, and stops at the first bad value
    // rather than reporting each one.
    for (float v : img.rgba) ASSERT_TRUE(std::isfinite(v));
    int said = 0;
    // Counts each place the parameter's name occurs in the error output, not the number of
    // messages, so a message that repeats the name fails too. The scene names (bad0, bad1) contain
    // none of these words.
    for (size_t at = r.errors.find(c.says); at != std::string::npos; at = r.errors.find(c.says, at + 1)) said++;
    EXPECT_EQ(said, 1) << r.errors;
    // The message also has to name the material, which the scene calls "skin".
    EXPECT_NE(r.errors.find("skin"), std::string::npos) << r.errors;
  }
}

}  // namespace fastsss2render
