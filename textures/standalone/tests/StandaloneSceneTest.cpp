// The standalone libraries together: paramdump -list names the four, and
// the demo scene scenes/standalone.json, made small, renders the same image
// on 1 and 8 threads; in it the receding checker's far rows are an even
// grey (no moiré) and the snow sphere shows the fallback dark red and a
// white cap. So do scenes/perlin.json and scenes/cellular.json, each with
// what its panels show, a 512 x 512 TexCellular of chess cells, and
// scenes/softbox.json.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

TEST(StandaloneLibraries, ParamdumpListsAllFour) {
  std::string out;
  const RunResult r =
      runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " -list", &out);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const char* type : {"TexChecker", "TexGrid", "TexCloth", "TexSnow"})
    EXPECT_NE(out.find(type), std::string::npos) << type << " in\n" << out;
}

// scenes/standalone.json at 96 x 54, one sample through each pixel centre.
std::string smallScene(const TempFolder& dir, const std::string& output) {
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string scene = editedText(scenes + "standalone.json", {
      {"\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/standalone.png\"",
       "\"width\": 96, \"height\": 54, \"samples\": 1, \"jitter\": false, \"output\": \"" + output + "\""},
      // The sphere's mesh beside the scene's copy.
      {"\"obj\": \"sphere.obj\"", "\"obj\": \"" + scenes + "sphere.obj\""},
  });
  return scene.empty() ? "" : dir.write("standalone.json", scene);
}

TEST(StandaloneScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scene = smallScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, 96);
  ASSERT_EQ(one.height, 54);
  EXPECT_EQ(differingValues(one, eight), 0);

  // The leftmost columns see the ground beside the panels: from its first
  // row below the black sky down, the far rows are grey, not a beat pattern.
  for (int x = 0; x < 3; x++) {
    SCOPED_TRACE(x);
    int y = 0;
    while (y < one.height && one.pixel(x, y)[0] < 0.05f) y++;
    ASSERT_LT(y + 3, one.height);
    for (int k = 0; k < 3; k++) {
      const float* p = one.pixel(x, y + k);
      EXPECT_NEAR(p[0], 0.5f, 0.2f) << "row " << y + k;
      EXPECT_NEAR(p[0], p[2], 1e-4f);
    }
  }
  // The sphere: the fallback surface colour on its side, snow on its cap.
  int red = 0, snow = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 30; x < 66; x++) {
      const float* p = one.pixel(x, y);
      red += std::fabs(p[0] - 0.5f) < 1e-3f && p[1] < 1e-3f && p[2] < 1e-3f;
      // Snow over the dark red: red above green, green equal to blue.
      snow += p[1] > 0.5f && p[0] - p[1] > 0.01f && std::fabs(p[1] - p[2]) < 1e-4f;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(snow, 3);
}

// A small copy of one of the scenes here: its size, samples and output
// replaced (the scene's own line is `from`).
std::string smallCopy(const TempFolder& dir, const std::string& name, const std::string& from, int width, int height) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/" + name);
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  const size_t at = scene.find(from);
  if (at == std::string::npos) return "";
  scene.replace(at, from.size(),
                "\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                    ", \"samples\": 1, \"jitter\": false, \"output\": \"" + dir.file("one.exr") + "\"");
  return dir.write(name, scene);
}

// scenes/perlin.json at 96 x 54, one sample through each pixel centre: one
// image on 1 and 8 threads (the wavy band's ramp sorts its noise-driven keys
// per thread); below, grey noise, dark-red veins on white marble and the
// dark-red rock speckle; above, the U ramp from red on the left to blue on
// the right.
TEST(PerlinScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scene = smallCopy(
      dir, "perlin.json", "\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/perlin.png\"", 96, 54);
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // Counts over the lower row of panels, by column range.
  auto count = [&](int x0, int x1, auto&& is) {
    int n = 0;
    for (int y = 34; y < 48; y++)
      for (int x = x0; x < x1; x++) n += is(one.pixel(x, y));
    return n;
  };
  auto grey = [](const float* p) { return p[0] > 0.05f && p[0] < 0.95f && p[0] == p[1] && p[1] == p[2]; };
  auto veinRed = [](const float* p) { return std::fabs(p[0] - 0.3f) < 1e-3f && p[1] < 1e-3f && p[2] < 1e-3f; };
  // The speckle's band blends dark red into white: red above green, green
  // equal to blue.
  auto rockRed = [](const float* p) { return p[0] - p[1] > 0.05f && std::fabs(p[1] - p[2]) < 1e-5f; };
  auto white = [](const float* p) { return p[0] > 0.999f && p[1] > 0.999f && p[2] > 0.999f; };
  EXPECT_GT(count(14, 32, grey), 100);
  EXPECT_GT(count(39, 57, veinRed), 10);
  EXPECT_GT(count(39, 57, white), 10);
  EXPECT_GT(count(64, 82, rockRed), 10);
  EXPECT_GT(count(64, 82, white), 10);
  // The U ramp: mostly red at its left edge, mostly blue at its right, no green.
  const float* left = one.pixel(14, 16);
  const float* right = one.pixel(31, 16);
  EXPECT_GT(left[0], 0.8f);
  EXPECT_LT(left[2], 0.2f);
  EXPECT_GT(right[2], 0.8f);
  EXPECT_LT(right[0], 0.2f);
  EXPECT_LT(std::fabs(left[1]) + std::fabs(right[1]), 1e-6f);
}

// scenes/cellular.json at 96 x 54, one sample through each pixel centre:
// one image on 1 and 8 threads; above, granite spots (black, green, pale
// cyan) on its brown filler, leather's white cells and black creases, the
// wood's filler and darker veins; below, white dots on black and the chess
// cells, red and flat off-white.
TEST(CellularScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scene = smallCopy(
      dir, "cellular.json", "\"width\": 480, \"height\": 270, \"samples\": 4, \"output\": \"out/cellular.png\"", 96, 54);
  ASSERT_FALSE(scene.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  auto count = [&](int x0, int x1, int y0, int y1, auto&& is) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += is(one.pixel(x, y));
    return n;
  };
  auto near = [](const float* p, float r, float g, float b) {
    return std::fabs(p[0] - r) < 2e-3f && std::fabs(p[1] - g) < 2e-3f && std::fabs(p[2] - b) < 2e-3f;
  };
  // Granite: the filler where no spot reaches, and spots of each colour.
  EXPECT_GT(count(14, 31, 7, 24, [&](const float* p) { return near(p, 0.588f, 0.294f, 0.196f); }), 5);
  EXPECT_GT(count(14, 31, 7, 24, [](const float* p) { return p[0] < 0.1f && p[1] < 0.1f; }), 0) << "black";
  EXPECT_GT(count(14, 31, 7, 24, [](const float* p) { return p[1] > p[0] + 0.05f && p[1] > p[2] + 0.05f; }), 0)
      << "green";
  EXPECT_GT(count(14, 31, 7, 24, [](const float* p) { return p[2] > p[0] + 0.02f && p[1] > p[0] + 0.02f; }), 0)
      << "pale cyan";
  // Leather: white cells, black creases.
  EXPECT_GT(count(39, 56, 7, 24, [&](const float* p) { return near(p, 1, 1, 1); }), 40);
  EXPECT_GT(count(39, 56, 7, 24, [&](const float* p) { return near(p, 0, 0, 0); }), 5);
  // Wood: browns only (red over green over blue), the filler's side of each
  // ring and the darker veins.
  EXPECT_EQ(count(65, 82, 7, 24, [](const float* p) { return !(p[0] > p[1] && p[1] > p[2]); }), 0);
  EXPECT_GT(count(65, 82, 7, 24, [](const float* p) { return p[0] < 0.5f; }), 3);
  EXPECT_GT(count(65, 82, 7, 24, [](const float* p) { return p[0] > 0.6f; }), 40);
  // Dots: white centres, black background.
  EXPECT_GT(count(27, 44, 32, 49, [&](const float* p) { return p[0] > 0.9f && p[0] == p[2]; }), 5);
  EXPECT_GT(count(27, 44, 32, 49, [&](const float* p) { return near(p, 0, 0, 0); }), 40);
  // Chess cells: red cells and flat off-white inside the others.
  EXPECT_GT(count(52, 69, 32, 49, [&](const float* p) { return p[0] > 0.1f && p[0] > 2 * p[1]; }), 20);
  EXPECT_GT(count(52, 69, 32, 49, [&](const float* p) { return near(p, 0.95f, 0.95f, 0.9f); }), 10);
}

// A 512 x 512 view filled by TexCellular chess cells: one image on 1 and 8
// threads (the count table is built at frame start; shading only reads):
// white cell borders, black and grey cells.
TEST(CellularScene, LargeRenderOnOneAndEightThreads) {
  TempFolder dir;
  const std::string scene = dir.write("cells.json", R"({
    "render": {"width": 512, "height": 512, "samples": 1, "jitter": false, "output": ")" + dir.file("one.exr") + R"(",
               "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "TexCellular", "name": "cells", "params": {"size": 0.15, "density": 1.5, "type": 3}},
      {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": "@cells"}},
      {"type": "GeomStaticMesh", "name": "quad",
       "params": {"vertices": [[-2, -2, 0], [2, -2, 0], [2, 2, 0], [-2, 2, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "panel", "params": {"geometry": "@quad", "material": "@mtl"}}
    ]})");
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  ASSERT_EQ(one.width, 512);
  EXPECT_EQ(differingValues(one, eight), 0);
  int bright = 0, black = 0;
  for (int y = 0; y < 512; y += 4)
    for (int x = 0; x < 512; x += 4) bright += one.pixel(x, y)[0] > 0.5f, black += one.pixel(x, y)[0] == 0;
  EXPECT_GT(bright, 50);
  EXPECT_GT(black, 50);
}

// scenes/softbox.json at 80 x 45, one sample through each pixel centre: one
// image on 1 and 8 threads (a remap curve's key position is a texture, its
// keys ordered per point on each thread's own copy); the light's face shows
// a warm spot in its middle, white above and grey below, and a darker
// frame; the sphere is lit; below, the remapped checkers.
TEST(SoftboxScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  std::string scene = smallCopy(
      dir, "softbox.json", "\"width\": 320, \"height\": 180, \"samples\": 8, \"seed\": 1, \"output\": \"out/softbox.png\"",
      80, 45);
  ASSERT_FALSE(scene.empty());
  // The sphere's mesh beside the scene's copy.
  std::ifstream in(scene);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  const std::string mesh = "\"obj\": \"sphere.obj\"";
  const size_t m = body.find(mesh);
  ASSERT_NE(m, std::string::npos);
  body.replace(m, mesh.size(), "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  scene = dir.write("softbox.json", body);
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(scene, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  auto luminance = [&](int x, int y) {
    const float* p = one.pixel(x, y);
    return p[0] + p[1] + p[2];
  };
  const float* centre = one.pixel(52, 18);
  EXPECT_GT(centre[0], centre[2] + 0.05f) << "a warm spot";
  EXPECT_GT(luminance(52, 11), luminance(52, 25) + 0.1f) << "white above, grey below";
  EXPECT_GT(luminance(47, 18), luminance(43, 18) + 0.1f) << "a darker frame";
  int lit = 0;
  for (int y = 12; y < 30; y++)
    for (int x = 22; x < 36; x++) lit += luminance(x, y) > 0.05f;
  EXPECT_GT(lit, 8) << "the sphere";
  // Below: the checker remapped to orange and blue, and the one whose hue
  // is turned (red and yellow to cyan and blue).
  auto count = [&](int x0, int x1, auto&& is) {
    int n = 0;
    for (int y = 32; y < 42; y++)
      for (int x = x0; x < x1; x++) n += is(one.pixel(x, y));
    return n;
  };
  EXPECT_GT(count(4, 21, [](const float* p) { return p[0] > p[2] + 0.3f; }), 10) << "orange";
  EXPECT_GT(count(4, 21, [](const float* p) { return p[2] > p[0] + 0.3f; }), 10) << "blue";
  EXPECT_GT(count(26, 44, [](const float* p) { return p[1] > 0.5f && p[2] > 0.5f && p[0] < 0.3f; }), 10) << "cyan";
  EXPECT_GT(count(26, 44, [](const float* p) { return p[2] > p[1] + 0.3f && p[0] < 0.3f; }), 10) << "blue";
}

}  // namespace

// scenes/switchdirt.json at 64 x 36, one sample through each pixel centre,
// the meshes by their full paths: one image on 1 and 8 threads, the three
// balls in their switched colours.
TEST(SwitchDirtScene, OneAndEightThreads) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/switchdirt.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  TempFolder dir;
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = scene.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    scene.replace(at, from.size(), to);
  };
  replace("\"width\": 400, \"height\": 225, \"samples\": 4, \"seed\": 1, \"output\": \"out/switchdirt.png\"",
          "\"width\": 64, \"height\": 36, \"samples\": 1, \"seed\": 1, \"jitter\": false, \"output\": \"" +
              dir.file("one.exr") + "\"");
  replace("\"obj\": \"sphere.obj\"", "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  replace("\"obj\": \"../../shared/data/meshes/stanford-bunny.obj\"", "\"obj\": \"" + bunnyPath() + "\"");
  const std::string path = dir.write("switchdirt.json", scene);
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  // Each ball shows its switched colour somewhere: a pixel whose own channel leads.
  int red = 0, green = 0, blue = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < one.width; x++) {
      const float* p = one.pixel(x, y);
      red += p[0] > 0.3f && p[0] > 2 * p[1] && p[0] > 2 * p[2];
      green += p[1] > 0.3f && p[1] > 2 * p[0] && p[1] > 2 * p[2];
      blue += p[2] > 0.3f && p[2] > 2 * p[0] && p[2] > 1.5f * p[1];
    }
  EXPECT_GT(red, 2);
  EXPECT_GT(green, 2);
  EXPECT_GT(blue, 2);
}
