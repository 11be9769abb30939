// The settings plug-ins' road through tesk-render: a test plug-in that
// installs a recording global light manager (TestGlobalLightManager) shows
// the core's brackets over a run of frames, the render object's services
// (scene accessor, intersection, environment), the export flag 1 without
// image, an abort, the relit shading of export flag 0 and the writable
// `enabled` of a light; the library's own plug-ins are set from a scene.
// Small renders: 16x16, one sample through each pixel's centre.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

constexpr int size = 16;

std::string plugins() { return std::string(" -plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" "; }

// A white diffuse quad filling the middle of the view (z = 0, 2 x 2, seen
// from z = 5), a grey environment with a bluer GI colour and an omni light;
// `extra` adds plug-ins (a leading comma), `render` members of "render".
std::string sceneText(const std::string& output, const std::string& extra, const std::string& render = "",
                      const std::string& environment = "[0.5, 0.5, 0.5], \"gi_color\": [0.25, 0.5, 0.75]") {
  return R"({"render": {"width": 16, "height": 16, "samples": 1, "jitter": false, "output": ")" + output + "\"" +
         render + R"(,
    "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 30}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": )" + environment + R"(}},
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "Node", "name": "node", "params": {"geometry": "@quad", "material": "@white"}},
    {"type": "LightOmni", "name": "omni", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 3]}}})" +
         extra + "]}";
}

std::string write(const TempFolder& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string l; std::getline(in, l);) all.push_back(l);
  return all;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::string manager(const std::string& name, const std::string& params) {
  return R"(,
    {"type": "TestGlobalLightManager", "name": ")" + name + R"(", "params": {)" + params + "}}";
}

// Pixels whose centres see the quad (the middle half of the image) and the corners, which see the environment.
bool onQuad(int x, int y) { return x >= 5 && x < 11 && y >= 5 && y < 11; }
bool corner(int x, int y) { return (x < 2 || x >= size - 2) && (y < 2 || y >= size - 2); }

void expectRelit(const Image& img, float r, float g, float b) {
  ASSERT_EQ(img.width, size);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const float* p = img.pixel(x, y);
      if (onQuad(x, y)) {
        ASSERT_EQ(p[0], r) << x << "," << y;
        ASSERT_EQ(p[1], g) << x << "," << y;
        ASSERT_EQ(p[2], b) << x << "," << y;
      } else if (corner(x, y)) {
        ASSERT_EQ(p[0], 0.5f) << x << "," << y;  // the environment camera rays see
      }
    }
}

TEST(ShRender, RunOfFramesBracketsTheManagerAndRelightsEachFrame) {
  TempFolder dir;
  const std::string log = dir.file("calls.txt"), out = dir.file("out.exr");
  const std::string scene = write(dir, "frames.json", sceneText(out, manager("manager", R"("color_b": [0.2, 0.4, 0.8], "probe_ray": true, "log_file": ")" + log + "\"")));
  const RunResult r = runRender(plugins() + "-q -frames 3-5 " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::vector<std::string> expected = {"renderBegin", "plugin env", "plugin white", "plugin quad", "plugin node",
                                       "plugin omni", "plugin manager"};
  for (int n = 3; n <= 5; n++) {
    const std::string f = std::to_string(n);
    expected.push_back("frameBegin " + f + " " + f);
    expected.push_back("probe hit face 0 distance 5 bsdf 1");  // the quad's first face lies below (0.5, -0.5)
    expected.push_back("probe miss 0.25 0.5 0.75");            // the GI environment
    expected.push_back("frameEnd " + f + " " + f);
  }
  expected.push_back("renderEnd");
  EXPECT_EQ(lines(log), expected);
  // One image per frame, named by its number; none by the plain name.
  EXPECT_FALSE(std::filesystem::exists(out));
  for (const char* name : {"out0003.exr", "out0004.exr", "out0005.exr"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(dir.file(name)));
    // Colour query B times the white diffuse colour, whatever the light and environment give.
    expectRelit(readImage(dir.file(name)), 0.2f, 0.4f, 0.8f);
  }
}

TEST(ShRender, FrameNumberFromTheSceneOrTheCommandLine) {
  TempFolder dir;
  struct Case {
    const char* label;
    const char* arguments;
    const char* frameLine;
  };
  const Case cases[] = {
      {"the scene's frame", "", "frameBegin 9 9"},
      {"-frame replaces it", "-frame 7 ", "frameBegin 7 7"},
      {"a negative frame", "-frame -2 ", "frameBegin -2 -2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string log = dir.file(std::string(c.label) + ".txt"), out = dir.file("single.exr");
    std::filesystem::remove(out);
    const std::string scene =
        write(dir, "single.json", sceneText(out, manager("manager", R"("log_file": ")" + log + "\""), R"(, "frame": 9)"));
    const RunResult r = runRender(plugins() + "-q " + c.arguments + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<std::string> calls = lines(log);
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[7], c.frameLine);
    EXPECT_TRUE(std::filesystem::exists(out));  // a single frame keeps the plain name
  }
}

TEST(ShRender, ExportingManagerRunsTheFramesAndWritesNoImage) {
  TempFolder dir;
  const std::string log = dir.file("calls.txt"), out = dir.file("bake.exr");
  const std::string scene =
      write(dir, "bake.json", sceneText(out, manager("bake", R"("export": 1, "titles": true, "log_file": ")" + log + "\"")));
  const RunResult r = runRender(plugins() + "-frames 1-2 " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(count(r.errors, "Test pass: 4 of 4\n"), 2) << r.errors;
  EXPECT_EQ(count(r.errors, ": 2 frames exported, "), 1) << r.errors;
  EXPECT_EQ(count(r.errors, " s, no image\n"), 1) << r.errors;
  EXPECT_EQ(count(lines(log).back(), "renderEnd"), 1);
  for (const char* name : {"bake.exr", "bake0001.exr", "bake0002.exr"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
}

TEST(ShRender, AbortRequestStopsTheRun) {
  TempFolder dir;
  const std::string log = dir.file("calls.txt"), out = dir.file("bake.exr");
  const std::string scene = write(
      dir, "abort.json", sceneText(out, manager("bake", R"("export": 1, "abort_frame": 2, "log_file": ")" + log + "\"")));
  const RunResult r = runRender(plugins() + "-q -frames 1-3 " + scene);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(count(r.errors, "TestGlobalLightManager: stopping at frame 2"), 1) << r.errors;
  EXPECT_EQ(count(r.errors, "the render was aborted at frame 2"), 1) << r.errors;
  const std::vector<std::string> calls = lines(log);
  const std::vector<std::string> tail(calls.end() - 5, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"frameBegin 1 1", "frameEnd 1 1", "frameBegin 2 2", "frameEnd 2 2",
                                            "renderEnd"}));
}

TEST(ShRender, TwoInstallingSettingsRenderWithTheLaterAndOneWarning) {
  TempFolder dir;
  const std::string first = dir.file("first.txt"), second = dir.file("second.txt"), out = dir.file("two.exr");
  const std::string scene = write(
      dir, "two.json",
      sceneText(out, manager("early", R"("color_b": [1, 0, 0], "log_file": ")" + first + "\"") +
                         manager("late", R"("color_b": [0, 0.5, 0], "log_file": ")" + second + "\"")));
  const RunResult r = runRender(plugins() + "-q " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(count(r.errors, "both install a global light manager"), 1) << r.errors;
  EXPECT_EQ(count(r.errors, "\"early\" and \"late\""), 1) << r.errors;
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(lines(second).front(), "renderBegin");
  expectRelit(readImage(out), 0, 0.5f, 0);
}

TEST(ShRender, FrameArgumentsThatAreNoRangeAreRefused) {
  TempFolder dir;
  const std::string scene = write(dir, "plain.json", sceneText(dir.file("plain.exr"), ""));
  for (const char* arguments : {"-frames 5-3", "-frames a-b", "-frames 3", "-frames 3-", "-frames 1-2x", "-frame x",
                                "-frame 99999999999"}) {
    SCOPED_TRACE(arguments);
    const RunResult r = runRender(plugins() + arguments + std::string(" ") + scene);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(count(r.errors, "Usage:"), 1) << r.errors;
  }
}

// enabled written at time 0 before the frame: the light is off for the frame.
TEST(ShRender, EnabledWrittenThroughTheSettablePartSwitchesALightOff) {
  TempFolder dir;
  const std::string light = R"(,
    {"type": "MayaLightDirect", "name": "sun", "params": {"intensity": 2}})";
  struct Case {
    const char* name;
    std::string extra;
  } cases[] = {
      {"lit", light},
      {"off", light + manager("switch", R"("install": false, "switch_off": "@sun")")},
      {"none", ""},
  };
  std::vector<Image> images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.file(std::string(c.name) + ".exr");
    std::string text = sceneText(out, c.extra, "", "[0, 0, 0], \"gi_color\": [0, 0, 0]");
    // Without the omni light, the directional light alone lights the quad.
    const size_t omni = text.find(",\n    {\"type\": \"LightOmni\"");
    text.erase(omni, text.find("}}}", omni) + 3 - omni);
    const RunResult r = runRender(plugins() + "-q " + write(dir, std::string(c.name) + ".json", text));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    images.push_back(readImage(out));
  }
  EXPECT_GT(images[0].pixel(8, 8)[0], 0.1f);  // the light shows
  EXPECT_EQ(differingValues(images[1], images[2]), 0);
}

TEST(ShRender, TheLibrarysPluginsFromAScene) {
  TempFolder dir;
  const std::string out = dir.file("sh.exr");
  // The exporter: its bad mode reported (mode 0 then bakes the node), the frame run, no image.
  const RunResult bake = runRender(plugins() + "-q " + write(dir, "bake.json", sceneText(out, R"(,
    {"type": "SphericalHarmonicsExporter", "name": "bake", "params": {"mode": 7, "subdivs": 2, "node": "@node",
      "file_name": ")" + dir.file("bake") + R"("}})")));
  ASSERT_EQ(bake.exitCode, 0) << bake.errors;
  EXPECT_EQ(count(bake.errors, "plugin \"bake\", parameter \"mode\": 7 is not from 0 to 3; the bake takes 0\n"), 1)
      << bake.errors;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::exists(dir.file("bake.xml")));
  // The relight: its default file ("C:\temp") is not there; the render stops with the error.
  const RunResult relight = runRender(plugins() + "-q " + write(dir, "relight.json", sceneText(out, R"(,
    {"type": "SphericalHarmonicsRenderer", "name": "relight", "params": {"subdivs": 4}})")));
  EXPECT_EQ(relight.exitCode, 1);
  EXPECT_EQ(count(relight.errors, "error: Cannot open file: \"C:\\temp\".\n"), 1) << relight.errors;
}

}  // namespace
