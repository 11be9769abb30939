// The Ornatrix bridge through tesk-render: a fake groom on a sphere under a
// hair material, with the bridge modifier on its stack, renders its strands
// (and nothing without the modifier); blurred over three geometry samples
// it renders its swing; a groom that grows a strand within the frame
// renders that interval at rest with one warning naming the node; an
// object under the modifier that is no Ornatrix hair gives the import's
// error line and the frame renders on. One small image each.
#include "host/hair/ornatrix/TeskOrnatrix.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace TUtils {
namespace {

const int width = 48, height = 36;

std::string plugins() { return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" "; }

struct Groom {
  std::string set = "";        // more `set` texts of the groom
  bool modifier = true;
  bool enabled = true;
  bool blur = false;
  std::string object = "";     // another object in place of the groom ("key": value)
};

std::string scene(const std::string& output, const Groom& g) {
  std::string s = "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                  ", \"samples\": " + (g.blur ? "4" : "1") + ", \"seed\": 3, \"output\": \"" + output +
                  "\", \"camera\": {\"position\": [0, 0.6, 4.2], \"target\": [0, 0.4, 0], \"up\": [0, 1, 0], \"fov\": 45}},\n"
                  "\"plugins\": [\n"
                  "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0.1, 0.2, 0.3]}},\n"
                  "{\"type\": \"LightDirect\", \"name\": \"key\", \"params\": {\"transform\": {\"matrix\": [[0.8, 0, -0.6], "
                  "[-0.25, 0.9, -0.33], [0.54, 0.42, 0.72]], \"offset\": [0, 3, 3]}, \"intensity\": 2.0}},\n"
                  "{\"type\": \"BRDFHair\", \"name\": \"hairShader\", \"params\": {\"diffuse_color_tex\": [0.6, 0.3, 0.1, 1], "
                  "\"specular_color_tex\": [0, 0, 0, 1]}}";
  if (g.blur)
    s += ",\n{\"type\": \"SettingsMotionBlur\", \"name\": \"blur\", \"params\": {\"on\": true, \"geom_samples\": 3, "
         "\"duration\": 1, \"interval_center\": 0.5}}";
  const std::string object =
      g.object.empty() ? "\"object\": {\"library\": \"ornatrixfake2011.so\", \"class\": \"FakeOxGroom\", \"set\": [\"strands=150\", "
                         "\"vertices=5\", \"length=0.8\", \"width=0.02\", \"tip=0.2\"" + g.set + "]}"
                       : g.object;
  s += "\n],\n\"host_nodes\": [\n{\"name\": \"groom\", \"material\": \"@hairShader\", " + object;
  if (g.modifier)
    s += std::string(", \"modifiers\": [{\"library\": \"teskornatrixmod2011.so\", \"class\": \"TeskOrnatrixMod\", "
                     "\"enabled\": ") + (g.enabled ? "true" : "false") + "}]";
  return s + "}\n]}\n";
}

bool isBackground(const float* p) { return std::fabs(p[0] - 0.1f) < 1e-4f && std::fabs(p[2] - 0.3f) < 1e-4f; }

struct Rendered {
  RunResult run;
  Image image;
  int covered = 0;   // pixels that are not the background
  int brownish = 0;  // pixels whose red exceeds their green and their green their blue
};

Rendered render(TempFolder& dir, const std::string& name, const Groom& g) {
  Rendered r;
  const std::string out = dir.file(name + ".exr");
  r.run = runRender(plugins() + dir.write(name + ".json", scene(out, g)));
  if (r.run.exitCode != 0) return r;
  r.image = readImage(out);
  for (int y = 0; y < r.image.height; y++)
    for (int x = 0; x < r.image.width; x++) {
      const float* p = r.image.pixel(x, y);
      if (isBackground(p)) continue;
      r.covered++;
      if (p[0] > p[1] && p[1] > p[2]) r.brownish++;
    }
  return r;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

int differing(const Image& a, const Image& b) {
  int n = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      for (int c = 0; c < 3; c++)
        if (std::fabs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > 1e-4f) {
          n++;
          break;
        }
  return n;
}

TEST(OrnatrixRender, TheGroomRendersThroughTheBridgeOnly) {
  TempFolder dir;
  const Rendered hair = render(dir, "hair", {});
  ASSERT_EQ(hair.run.exitCode, 0) << hair.run.errors;
  EXPECT_EQ(count(hair.run.errors, ornatrixImportError), 0) << hair.run.errors;
  // The groom's strands under the hair material: brown over the background.
  EXPECT_GT(hair.covered, 150);
  EXPECT_GT(hair.brownish, hair.covered / 2);
  struct Case {
    const char* label;
    Groom groom;
  };
  for (const Case& c : std::vector<Case>{{"without the modifier", {.modifier = false}},
                                         {"with the modifier disabled", {.enabled = false}}}) {
    SCOPED_TRACE(c.label);
    const Rendered none = render(dir, "none", c.groom);
    ASSERT_EQ(none.run.exitCode, 0) << none.run.errors;
    EXPECT_EQ(none.covered, 0);
  }
}

TEST(OrnatrixRender, MotionBlurOverThreeSamplesAndAStrandGrownWithinTheFrame) {
  TempFolder dir;
  const Rendered still = render(dir, "still", {.set = ", \"sway=0.8\""});
  const Rendered blurred = render(dir, "blurred", {.set = ", \"sway=0.8\"", .blur = true});
  ASSERT_EQ(still.run.exitCode, 0) << still.run.errors;
  ASSERT_EQ(blurred.run.exitCode, 0) << blurred.run.errors;
  EXPECT_EQ(count(blurred.run.errors, "changes its strands"), 0) << blurred.run.errors;
  // The swing over the frame moves the tips: the blurred image differs and
  // covers more.
  EXPECT_GT(differing(still.image, blurred.image), 40);
  EXPECT_GT(blurred.covered, still.covered);
  // A strand more from tick 80 on: the first interval ends with another
  // layout and renders at rest, with one warning for the frame.
  const Rendered grown = render(dir, "grown", {.set = ", \"extra_after=80\"", .blur = true});
  ASSERT_EQ(grown.run.exitCode, 0) << grown.run.errors;
  EXPECT_EQ(count(grown.run.errors, "Hair of node groom changes its strands within the frame"), 1) << grown.run.errors;
  EXPECT_GT(grown.covered, 150);
}

TEST(OrnatrixRender, AnObjectThatIsNoOrnatrixHairReportsAndRendersOn) {
  TempFolder dir;
  // A mesh node (the renderer draws its mesh) carrying the bridge modifier.
  const Rendered r = render(dir, "mesh", {.object = std::string("\"obj\": \"") + TESK_SCENES_DIR + "/sphere.obj\""});
  ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
  EXPECT_EQ(count(r.run.errors, ornatrixImportError), 1) << r.run.errors;
  EXPECT_GT(r.covered, 100);  // the mesh itself renders
}

}  // namespace
}  // namespace TUtils
