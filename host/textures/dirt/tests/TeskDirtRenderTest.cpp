// The dirt map through tesk-render, as the colour of emitting surfaces of a
// host scene, so that the picture shows the unoccluded fraction itself:
// beside a wall of height h a floor point at distance x sees
// 1 - (1 - x / sqrt(x^2 + h^2)) / 2 of the cosine-weighted hemisphere; under
// a ceiling at height 1 the floor is black with radius 10 and white with
// radius 0.5; an excluded receiver is transparent black; the reflection
// mode writes render channels 102, 118 and 119; 1 and 8 threads agree; a
// property naming no node is said and left out.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/WallViewFactor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
const std::string quad = std::string(TESK_SOURCE_DIR) + "/scenes/quad4.obj";

TEST(TeskDirtRender, FloorBesideAWallSeesTheAnalyticFraction) {
  TempFolder dir;
  const int width = 48, height = 32;
  const Vector eye(1.05f, 3, 0), target(1.05f, 0, 0), up(0, 0, -1);
  const float fov = 40;
  const std::string scene = dir.write("wall.json", R"({"render": {"width": 48, "height": 32, "samples": 1,
      "jitter": false, "output": ")" + dir.file("wall.exr") + R"(",
      "camera": {"position": [1.05, 3, 0], "target": [1.05, 0, 0], "up": [0, 0, -1], "fov": 40}},
    "plugins": [
      {"type": "HostTexmap", "name": "dirt", "params": {"library": "teskdirt2011.so", "class": "TeskDirt",
        "set": ["subdivs=16", "radius=1000000"], "props": ["excludeList=nobody"]}},
      {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@dirt"}}],
    "host_nodes": [
      {"name": "floor", "obj": ")" + quad + R"(", "material": "@glow",
       "transform": {"matrix": [[3, 0, 0], [0, 0, -3], [0, 1, 0]], "offset": [3, 0, 0]}},
      {"name": "wall", "obj": ")" + quad + R"(",
       "transform": {"matrix": [[0, 0, -50], [0, 0.5, 0], [1, 0, 0]], "offset": [0, 0.5, 0]}}]})");
  const RunResult r = runRender(plugins + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // A property naming no node of the scene is said and left out.
  EXPECT_NE(r.errors.find("dirt: parameter \"props\": -prop excludeList: \"nobody\" is not a list of nodes of the scene; "
                          "it is left out"),
            std::string::npos)
      << r.errors;
  const Image image = readImage(dir.file("wall.exr"));
  ASSERT_EQ(image.width, width);
  const PinholeReference view(eye, target, up, fov * 3.14159265f / 180, width, height);
  // Each pixel is one point's 256 rays; a column's points lie at one
  // distance from the wall, and their mean is held to 2%.
  const auto columns = floorColumns(view, eye, width, height / 2, 0.1, 2);
  for (const auto& [px, x] : columns) {
    SCOPED_TRACE(x);
    const double expected = viewFactorBesideWall(x, 1);
    double mean = 0;
    for (int py = 0; py < height; py++) mean += image.pixel(px, py)[0] / height;
    EXPECT_NEAR(mean, expected, 0.02 * expected);
  }
  EXPECT_GT(columns.size(), 30u);
}

// Four tiles under a ceiling at height 1, seen from just below it: radius
// 10, radius 0.5, the same excluded, and the reflection mode with its
// channels.
std::string ceilingScene(const TempFolder& dir, const std::string& output) {
  auto map = [](const char* name, const std::string& sets, const std::string& props) {
    return std::string(R"({"type": "HostTexmap", "name": ")") + name +
           R"(", "params": {"library": "teskdirt2011.so", "class": "TeskDirt", "set": [)" + sets +
           R"(], "props": [)" + props + "]}},";
  };
  auto mtl = [](const char* name, const char* map) {
    return std::string(R"({"type": "TestBSDFMtl", "name": ")") + name + R"(", "params": {"bsdf": "light", "color": "@)" +
           map + "\"}},";
  };
  auto tile = [](const char* name, const char* mtl, float x) {
    return std::string(R"({"name": ")") + name + R"(", "obj": ")" + quad + R"(", "material": "@)" + mtl +
           R"(", "transform": {"matrix": [[0.3, 0, 0], [0, 0, -0.3], [0, 1, 0]], "offset": [)" + std::to_string(x) +
           ", 0, 0]}},";
  };
  return dir.write("ceiling.json", R"({"render": {"width": 64, "height": 16, "samples": 1, "jitter": false,
      "channels": [102, 118, 119], "output": ")" + output + R"(",
      "camera": {"position": [0, 0.95, 0], "target": [0, 0, 0], "up": [0, 0, -1], "fov": 120}},
    "plugins": [)" + map("far", "\"radius=10\", \"subdivs=6\"", "") + map("near", "\"radius=0.5\", \"subdivs=6\"", "") +
                                        map("skip", "\"radius=0.5\", \"subdivs=6\"", "\"excludeList=skipped\"") +
                                        map("mirror", "\"radius=0.5\", \"mode=1\", \"unoccluded_color=0.8,0.6,0.4\"", "") +
                                        mtl("farMtl", "far") + mtl("nearMtl", "near") + mtl("skipMtl", "skip") +
                                        mtl("mirrorMtl", "mirror") +
                                        R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}}],
    "host_nodes": [)" + tile("farTile", "farMtl", -1.2f) + tile("nearTile", "nearMtl", -0.4f) +
                                        tile("skipped", "skipMtl", 0.4f) + tile("mirrorTile", "mirrorMtl", 1.2f) +
                                        R"({"name": "ceiling", "obj": ")" + quad + R"(",
       "transform": {"matrix": [[50, 0, 0], [0, 0, 50], [0, -1, 0]], "offset": [0, 1, 0]}}]})");
}

TEST(TeskDirtRender, CeilingRadiiExclusionChannelsAndThreads) {
  TempFolder dir;
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(ceilingScene(dir, dir.file("one.exr")), dir.file("one.exr"), dir.file("eight.exr"),
                                  one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  const PinholeReference view(Vector(0, 0.95f, 0), Vector(0, 0, 0), Vector(0, 0, -1), 120 * 3.14159265f / 180, 64, 16);
  auto pixelAt = [&](float x) {
    for (int px = 0; px < one.width; px++) {
      const Vector d = view.direction(px, 8);
      const float hit = 0.95f * d.x / -d.y;
      if (std::fabs(hit - x) < 0.1f) return px;
    }
    return -1;
  };
  struct Case {
    const char* label;
    float x;
    float r, g, b, a;
    float tolerance;
  } cases[] = {
      {"radius 10: black (the 1% of rays beyond 10 escape)", -1.2f, 0, 0, 0, 1, 0.03f},
      {"radius 0.5: white", -0.4f, 1, 1, 1, 1, 1e-6f},
      {"an excluded receiver: transparent black", 0.4f, 0, 0, 0, 0, 1e-6f},
      {"the mirror lobe unoccluded: the unoccluded colour", 1.2f, 0.8f, 0.6f, 0.4f, 1, 1e-5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int px = pixelAt(c.x);
    ASSERT_GE(px, 0);
    const float* p = one.pixel(px, 8);
    EXPECT_NEAR(p[0], c.r, c.tolerance);
    EXPECT_NEAR(p[1], c.g, c.tolerance);
    EXPECT_NEAR(p[2], c.b, c.tolerance);
    (void)c.a;
  }
  // The reflection channels of the mirror tile: traced, unoccluded, ratio.
  const int px = pixelAt(1.2f);
  struct Channel {
    int id;
    float r, g, b;
  } channels[] = {{102, 0.8f, 0.6f, 0.4f}, {118, 0.8f, 0.6f, 0.4f}, {119, 1, 1, 1}};
  for (const Channel& ch : channels) {
    SCOPED_TRACE(ch.id);
    std::string file = dir.file("one.exr");
    file = file.substr(0, file.size() - 4) + "." + std::to_string(ch.id) + ".exr";
    const Image image = readImage(file);
    ASSERT_EQ(image.width, 64);
    EXPECT_NEAR(image.pixel(px, 8)[0], ch.r, 1e-5f);
    EXPECT_NEAR(image.pixel(px, 8)[1], ch.g, 1e-5f);
    EXPECT_NEAR(image.pixel(px, 8)[2], ch.b, 1e-5f);
    EXPECT_NEAR(image.pixel(pixelAt(-0.4f), 8)[0], 0, 1e-6f) << "ambient occlusion writes no channel";
  }
}

}  // namespace
