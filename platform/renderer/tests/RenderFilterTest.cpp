// The image sampler's pixel filter through the render loop: a scene whose
// left part is the sky (radiance 1) and whose right part a black plane, its
// edge at a known place across the pixels. With a filter plug-in in the
// scene, every pixel of a row across the edge must be the share of the
// kernel's weight on the lit side as seen from the pixel's centre, worked
// out by quadrature of the kernel the plug-in hands on; the overshoot of
// the ringing kernels included. The same image for 1 and 8 threads; sizes
// that give no kernel are reported and still give a finite image.
#include "platform/core/ImageFilter.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/Quadrature.h"
#include "raycast/settingsbase/TeskRenderSettings.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TUtils;

namespace {

constexpr int width = 16, height = 5, row = 2;
constexpr double edge = 8.3;  // image x of the edge: lit where x < edge

class RenderFilterTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    manager = openScenePlugins(TESK_PLUGIN_DIR);
  }
  static void TearDownTestSuite() {
    closeScenePlugins(manager);
    manager = nullptr;
  }

  // The edge scene with one more plug-in (a JSON list item, or empty).
  static std::string edgeScene(const std::string& filter, int samples) {
    // With a 90 degree view from the origin down -z, image x maps to
    // (2 x / width - 1) on the plane z = -1.
    const std::string x = std::to_string(2 * edge / width - 1);
    return R"({"render": {"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
           R"(, "samples": )" + std::to_string(samples) + R"(, "seed": 3, "output": "unused.exr",
        "camera": {"position": [0, 0, 0], "target": [0, 0, -1], "up": [0, 1, 0], "fov": 90}},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [0, 0, 0]}},
        {"type": "GeomStaticMesh", "name": "blackMesh",
         "params": {"vertices": [[)" + x + R"(, -20, -1], [20, -20, -1], [20, 20, -1], [)" + x + R"(, 20, -1]],
                    "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "black", "params": {"geometry": "@blackMesh"}})" +
           (filter.empty() ? "" : ",\n        " + filter) + "]}";
  }

  bool render(const std::string& filter, int threads, Scene& scene, RenderResult& result, int samples = 1024) {
    const std::string path = dir.write("scene.json", edgeScene(filter, samples));
    std::string error;
    RenderOptions options;
    options.quiet = true;
    options.threads = threads;
    options.defaultAlbedo = 0;
    EXPECT_TRUE(loadScene(path, *manager, scene, error)) << error;
    if (!error.empty()) return false;
    EXPECT_TRUE(renderScene(scene, options, result, error)) << error;
    return error.empty();
  }

  TempFolder dir;
  static DefaultPluginManager* manager;
};

DefaultPluginManager* RenderFilterTest::manager = nullptr;

// The share of the kernel's weight over its support (the sampler's square,
// cut to the disc of the radius for kernels that vanish beyond it) that
// lies at offsets dx < a.
double litShare(const ImageFilter& f, bool disc, double a) {
  const double r = f.getRadius();
  auto column = [&](double dx) {
    const double h = disc ? std::sqrt(std::max(0.0, r * r - dx * dx)) : r;
    return Quadrature::interval([&](double dy) { return double(f.evaluate(dx, dy)); }, -h, h, 16);
  };
  const double total = Quadrature::interval(column, -r, r, 128);
  if (a <= -r) return 0;
  return Quadrature::interval(column, -r, std::min(a, r), 128) / total;
}

TEST_F(RenderFilterTest, EachPixelIsTheKernelsShareOnTheLitSide) {
  const struct {
    const char* type;
    const char* params;
    bool disc;     // vanishes beyond the radius
    bool ringing;  // overshoots on both sides of the edge
  } rows[] = {{"FilterArea", "{}", true, false},          {"FilterBox", "{}", false, false},
              {"FilterBox", R"({"size": 1})", false, false}, {"FilterTriangle", "{}", true, false},
              {"FilterLanczos", "{}", true, false},       {"FilterCatmullRom", "{}", true, true},
              {"FilterSinc", "{}", true, true},           {"FilterGaussian", "{}", false, false},
              {"FilterCookVariable", "{}", true, false},  {"FilterMitNet", "{}", true, true},
              {"FilterMitNet", R"({"size": 3, "blur": 0, "ringing": 0.5})", true, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.params);
    Scene scene;
    RenderResult result;
    // 64 x 64 jittered samples a pixel: the noise of the edge's pixels is
    // some 0.001 (about 0.003 at 32 x 32).
    ASSERT_TRUE(render(R"({"type": ")" + std::string(r.type) + R"(", "name": "aa", "params": )" + r.params + "}", 0,
                       scene, result, 4096));
    // The kernel as the plug-in hands it on, set up afresh.
    const ScenePlugin* aa = nullptr;
    for (const ScenePlugin& p : scene.plugins)
      if (p.name == "aa") aa = &p;
    ASSERT_NE(aa, nullptr);
    TeskSequenceData sdata;
    static_cast<RenderSettingsInterface*>(aa->plugin->getInterface(EXT_RENDER_SETTINGS))->setupSequenceData(sdata);
    ASSERT_NE(sdata.imageFilter, nullptr);
    const ImageFilter& kernel = *sdata.imageFilter;
    const int reach = int(std::floor(kernel.getRadius() + 0.5));
    ASSERT_LE(reach, row) << "the test row lacks neighbours";
    float lowest = 1, highest = 0;
    for (int x = reach; x < width - reach; x++) {
      const double expected = litShare(kernel, r.disc, edge - (x + 0.5));
      const float got = result.image.pixel(x, row)[0];
      EXPECT_NEAR(got, expected, 0.01) << "pixel " << x;
      lowest = std::min(lowest, got);
      highest = std::max(highest, got);
    }
    if (r.ringing) {
      EXPECT_LT(lowest, -0.005f);
      EXPECT_GT(highest, 1.005f);
    } else {
      EXPECT_GE(lowest, -1e-6f);
      EXPECT_LE(highest, 1 + 1e-6f);
    }
  }
}

TEST_F(RenderFilterTest, OneAndEightThreadsGiveTheSameImage) {
  for (const char* filter : {R"({"type": "FilterMitNet", "name": "aa"})", R"({"type": "FilterGaussian", "name": "aa"})"}) {
    SCOPED_TRACE(filter);
    Scene one, eight;
    RenderResult a, b;
    ASSERT_TRUE(render(filter, 1, one, a));
    ASSERT_TRUE(render(filter, 8, eight, b));
    EXPECT_EQ(b.threads, 8);
    EXPECT_TRUE(a.image.rgba == b.image.rgba);
  }
}

// Without a filter plug-in, a pixel is the mean of its own samples: the
// pixels beside the edge's pixel are exactly lit or black.
TEST_F(RenderFilterTest, WithoutAFilterEachPixelKeepsItsOwnSamples) {
  Scene scene;
  RenderResult result;
  ASSERT_TRUE(render("", 0, scene, result));
  EXPECT_EQ(result.image.pixel(7, row)[0], 1.0f);
  EXPECT_EQ(result.image.pixel(9, row)[0], 0.0f);
  EXPECT_NEAR(result.image.pixel(8, row)[0], edge - 8, 0.01);
}

TEST(RenderFilterProgramTest, SizesThatGiveNoKernelAreReported) {
  const struct {
    const char* type;
    const char* size;
  } rows[] = {{"FilterMitNet", "0"}, {"FilterTriangle", "-1"}, {"FilterSinc", "0"}, {"FilterLanczos", "-1"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " size " + r.size);
    TempFolder dir;
    const std::string scene = dir.write(
        "scene.json", R"({"render": {"width": 8, "height": 6, "samples": 4, "output": "unused.exr",
          "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "fov": 40}},
          "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.5, 0.5, 0.5]}},
                      {"type": ")" + std::string(r.type) + R"(", "name": "wide", "params": {"size": )" + r.size + "}}]}");
    const std::string out = dir.file("out.exr");
    RunResult run = runRender("-q -o " + out + " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find(std::string(r.type) + " \"wide\": parameter \"size\""), std::string::npos) << run.errors;
    const Image img = readImage(out);
    ASSERT_EQ(img.rgba.size(), size_t(8 * 6 * 4));
    for (float v : img.rgba) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(img.pixel(4, 3)[0], 0.5f, 1e-6f);
  }
}

}  // namespace

// A kernel too wide for the image's sums is reported with the memory it
// would need, a positive figure however wide, and the render goes on unfiltered.
TEST(RenderFilterProgramTest, AKernelTooWideForMemoryIsReportedWithASaneSize) {
  for (const char* size : {"1e4", "1e20", "3e38"}) {
    SCOPED_TRACE(size);
    TempFolder dir;
    const std::string scene = dir.write(
        "scene.json", R"({"render": {"width": 8, "height": 6, "samples": 1, "output": "unused.exr",
          "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "fov": 40}},
          "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.5, 0.5, 0.5]}},
                      {"type": "FilterBox", "name": "wide", "params": {"size": )" + std::string(size) + "}}]}");
    const std::string out = dir.file("out.exr");
    RunResult run = runRender("-q -o " + out + " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;
    const size_t at = run.errors.find(" needs ");
    ASSERT_NE(at, std::string::npos) << run.errors;
    const double mb = std::strtod(run.errors.c_str() + at + 7, nullptr);
    EXPECT_GT(mb, 4096) << run.errors;
    EXPECT_NE(run.errors.find(" MB for a 8x6 image, more than 4096 MB; each pixel is the mean of its own samples"),
              std::string::npos)
        << run.errors;
    EXPECT_NEAR(readImage(out).pixel(4, 3)[0], 0.5f, 1e-6f);
  }
}
