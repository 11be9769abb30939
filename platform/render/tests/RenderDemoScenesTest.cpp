// Every scene of scenes/ through tesk-render at a small size: the stricter
// scene reader still reads each one (nothing it refuses is left in a demo
// scene), and each renders to an image of its size with finite pixels, with
// no sanitizer report.
#include "platform/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace TUtils;
namespace fs = std::filesystem;

namespace {

TEST(RenderDemoScenesTest, EverySceneRendersSmall) {
  const fs::path source = fs::path(TESK_SOURCE_DIR) / "scenes";
  // The copies sit two folders below a link to the shared data, as the
  // scenes do, so that their relative mesh, profile and texture paths hold;
  // the scenes' other files are linked beside them.
  TempFolder dir;
  const fs::path scenes = dir.path / "project" / "scenes";
  fs::create_directories(scenes);
  fs::create_directory_symlink(fs::path(TESK_DATA_DIR).parent_path(), dir.path / "shared");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    else fs::create_symlink(entry.path(), scenes / entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty()) << source;

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream in(source / (name + ".json"));
    nlohmann::json scene = nlohmann::json::parse(in);
    // An eighth of the size (a few pixels at least), four samples, a fixed seed.
    nlohmann::json& render = scene["render"];
    const int width = std::max(8, render.value("width", 320) / 8), height = std::max(6, render.value("height", 240) / 8);
    render["width"] = width;
    render["height"] = height;
    render["samples"] = 4;
    if (!render.contains("seed")) render["seed"] = 1;
    render.erase("output");
    for (nlohmann::json& p : scene["plugins"])
      if (p.contains("params") && p["params"].contains("img_width"))
        p["params"]["img_width"] = width, p["params"]["img_height"] = height;
    std::ofstream(scenes / (name + ".json")) << scene.dump(1);

    const std::string image = dir.file(name + ".exr");
    RunResult r = runRender("-q -threads 2 -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR +
                            "\" -o " + image + " " + (scenes / (name + ".json")).string());
    EXPECT_EQ(r.exitCode, 0) << r.errors.substr(0, 2000);
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors.substr(0, 2000);
    if (r.exitCode != 0) continue;
    const Image result = readImage(image);
    EXPECT_EQ(result.width, width);
    EXPECT_EQ(result.height, height);
    EXPECT_TRUE(std::all_of(result.rgba.begin(), result.rgba.end(), [](float v) { return std::isfinite(v); }));
  }
}

}  // namespace
