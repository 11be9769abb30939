// Every scene of scenes/ through tesk-render at a small size, with both ray
// servers: the stricter scene reader still reads each one (nothing it
// refuses is left in a demo scene), each renders to an image of its size
// with finite pixels and no sanitizer report, and the image means and those
// of every 16x16 region agree within their noise. A scene that bakes writes
// its files and no image.
#include "platform/testing/FileBytes.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace TUtils;
namespace fs = std::filesystem;

namespace {

const fs::path sceneSource = fs::path(TESK_SOURCE_DIR) / "scenes";

// The scenes of scenes/, by name, sorted.
std::vector<std::string> sceneNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sceneSource, ec))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Copies of the scenes sit two folders below a link to the shared data, as
// the scenes do, so that their relative mesh, profile and texture paths
// hold; the scenes' other files are linked beside them.
struct SceneCopies {
  TempFolder dir;
  fs::path scenes = dir.path / "project" / "scenes";
  SceneCopies() {
    fs::create_directories(scenes);
    fs::create_directory_symlink(fs::path(TESK_DATA_DIR).parent_path(), dir.path / "shared");
    for (const auto& entry : fs::directory_iterator(sceneSource))
      if (entry.path().extension() != ".json") fs::create_symlink(entry.path(), scenes / entry.path().filename());
  }
  // The scene at the size, with the samples and, when seed > 0, the seed
  // (else its own, or 1), written as `copy`.json; its path.
  std::string write(const std::string& name, const std::string& copy, int width, int height, int samples,
                    int seed = 0) const {
    std::ifstream in(sceneSource / (name + ".json"));
    nlohmann::json scene = nlohmann::json::parse(in);
    nlohmann::json& render = scene["render"];
    render["width"] = width;
    render["height"] = height;
    render["samples"] = samples;
    if (seed > 0) render["seed"] = seed;
    else if (!render.contains("seed")) render["seed"] = 1;
    render.erase("output");
    for (nlohmann::json& p : scene["plugins"]) {
      if (p.contains("params") && p["params"].contains("img_width"))
        p["params"]["img_width"] = width, p["params"]["img_height"] = height;
      // A bake writes its files beside the copy.
      if (p.value("type", "") == "SphericalHarmonicsExporter") p["params"]["file_name"] = (scenes / copy).string();
      // A relight reads the file of the bake of its name beside the copy (bakeFor writes it).
      if (p.value("type", "") == "SphericalHarmonicsRenderer" && p.contains("params") && p["params"].contains("file_name"))
        p["params"]["file_name"] = (scenes / fs::path(p["params"]["file_name"].get<std::string>()).filename()).string();
    }
    const fs::path path = scenes / (copy + ".json");
    std::ofstream(path) << scene.dump(1);
    return path.string();
  }
  // The bakes whose files the scene relights (a scene of scenes/ named as
  // the file), rendered into the copies' folder unless there already.
  void bakeFor(const std::string& name) const;
  // Whether the scene bakes (its render exports files and makes no image).
  // Asked of every scene when the cases are listed, which each case's own
  // process does again: the exporter's type name in the text answers it
  // without parsing the scenes' large mesh lists each time.
  // One sized read: through stream iterators in this unoptimised file the
  // listing took a fifth of a second, paid again by every case's process.
  static bool exports(const std::string& name) {
    return readFileBytes(sceneSource / (name + ".json")).find("\"SphericalHarmonicsExporter\"") != std::string::npos;
  }
  // The scene's own size.
  static std::pair<int, int> sizeOf(const std::string& name) {
    std::ifstream in(sceneSource / (name + ".json"));
    const nlohmann::json render = nlohmann::json::parse(in)["render"];
    return {render.value("width", 320), render.value("height", 240)};
  }
};

// tesk-render with the build's and the test plug-ins on two threads.
RunResult renderTwoThreads(const std::string& arguments) {
  return runRender("-q -threads 2 -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\" " +
                   arguments);
}

void SceneCopies::bakeFor(const std::string& name) const {
  std::ifstream in(sceneSource / (name + ".json"));
  const nlohmann::json scene = nlohmann::json::parse(in);
  for (const nlohmann::json& p : scene["plugins"]) {
    if (p.value("type", "") != "SphericalHarmonicsRenderer" || !p.contains("params")) continue;
    const std::string bake = fs::path(p["params"].value("file_name", "")).stem().string();
    if (bake.empty() || fs::exists(scenes / (bake + ".trsh")) || !fs::exists(sceneSource / (bake + ".json"))) continue;
    const RunResult r = renderTwoThreads("-o " + dir.file(bake + ".exr") + " " + write(bake, bake, 8, 6, 1));
    EXPECT_EQ(r.exitCode, 0) << bake << ": " << r.errors.substr(0, 2000);
  }
}

// The scenes that bake make no picture for the two servers to compare: each
// writes its files at an eighth of its size (a few pixels at least).
TEST(RenderDemoScenesTest, EveryBakeSceneWritesItsFiles) {
  SceneCopies copies;
  for (const std::string& name : sceneNames()) {
    if (!SceneCopies::exports(name)) continue;
    SCOPED_TRACE(name);
    const auto [w, h] = SceneCopies::sizeOf(name);
    const std::string scene = copies.write(name, name, std::max(8, w / 8), std::max(6, h / 8), 1);
    const std::string image = copies.dir.file(name + ".exr");
    RunResult r = renderTwoThreads("-o " + image + " " + scene);
    EXPECT_EQ(r.exitCode, 0) << r.errors.substr(0, 2000);
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors.substr(0, 2000);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_TRUE(fs::exists(copies.scenes / (name + ".trsh")) || fs::exists(copies.scenes / (name + ".xml")));
  }
}

// Means of the colour channels over a block of pixels, and the variance of
// those means that the sampling gives, estimated from two renders of other
// seeds: half the mean squared difference of their pixels, over the count.
struct BlockStats {
  double mean[3] = {0, 0, 0}, noise[3] = {0, 0, 0};
};

BlockStats blockStats(const Image& image, const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  BlockStats s;
  const double n = double(x1 - x0) * (y1 - y0);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int c = 0; c < 3; c++) {
        s.mean[c] += image.pixel(x, y)[c] / n;
        const double d = double(a.pixel(x, y)[c]) - b.pixel(x, y)[c];
        s.noise[c] += d * d / (2 * n * n);
      }
  for (double& v : s.noise) v = std::sqrt(v);
  return s;
}

class RayServersAgreeOnTheScene : public ::testing::TestWithParam<std::string> {};

// One seed gives both servers the same samples, so their images part only
// where a ray's hit differs by rounding. Each block's mean of the Embree
// render is within six standard deviations (estimated from the default
// server's renders of two seeds) of the default render's, and a
// noiseless block within rounding.
TEST_P(RayServersAgreeOnTheScene, RegionMeansAgreeWithinTheirNoise) {
  const std::string name = GetParam();
  SceneCopies copies;
  copies.bakeFor(name);
  const auto [w, h] = SceneCopies::sizeOf(name);
  const int width = 64, height = std::max(16, int(std::lround(64.0 * h / w)));
  const std::string seeded = copies.write(name, name, width, height, 4, 11);
  const std::string reseeded = copies.write(name, name + "-reseeded", width, height, 4, 12);
  struct Run {
    const char* server;
    const std::string& scene;
    const char* output;
  } runs[3] = {{"embree", seeded, "embree.exr"}, {"default", seeded, "default.exr"},
               {"default", reseeded, "reseeded.exr"}};
  Image images[3];
  for (int i = 0; i < 3; i++) {
    const std::string out = copies.dir.file(runs[i].output);
    const RunResult r = renderTwoThreads(std::string("-rayserver ") + runs[i].server + " -o " + out + " " + runs[i].scene);
    ASSERT_EQ(r.exitCode, 0) << runs[i].server << ": " << r.errors.substr(0, 2000);
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << runs[i].server << ": " << r.errors.substr(0, 2000);
    images[i] = readImage(out);
    ASSERT_EQ(images[i].width, width);
    ASSERT_EQ(images[i].height, height);
    ASSERT_TRUE(std::all_of(images[i].rgba.begin(), images[i].rgba.end(), [](float v) { return std::isfinite(v); }))
        << runs[i].server << ": a pixel is not finite";
  }
  const Image &embree = images[0], &reference = images[1], &other = images[2];
  double worst = 0;
  auto agree = [&](int x0, int y0, int x1, int y1, const char* what) {
    const BlockStats e = blockStats(embree, reference, other, x0, y0, x1, y1);
    const BlockStats d = blockStats(reference, reference, other, x0, y0, x1, y1);
    for (int c = 0; c < 3; c++) {
      const double gap = std::fabs(e.mean[c] - d.mean[c]), rounding = 1e-5 * std::fabs(d.mean[c]) + 1e-6;
      const double allowed = 6 * e.noise[c] + rounding;
      worst = std::max(worst, gap / allowed);
      EXPECT_LE(gap, allowed) << what << " (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << "), channel "
                              << c << ": Embree " << e.mean[c] << ", default " << d.mean[c] << ", noise "
                              << e.noise[c];
    }
  };
  agree(0, 0, width, height, "the image");
  for (int y = 0; y < height; y += 16)
    for (int x = 0; x < width; x += 16) agree(x, y, std::min(x + 16, width), std::min(y + 16, height), "the block");
  std::printf("%s: the largest gap is %.3f of what is allowed\n", name.c_str(), worst);
}

// The scenes that make a picture (a bake makes none).
std::vector<std::string> pictureSceneNames() {
  std::vector<std::string> names = sceneNames();
  std::erase_if(names, [](const std::string& n) { return SceneCopies::exports(n); });
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RayServersAgreeOnTheScene, ::testing::ValuesIn(pictureSceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string id = info.param;
                           for (char& ch : id)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return id;
                         });

}  // namespace
