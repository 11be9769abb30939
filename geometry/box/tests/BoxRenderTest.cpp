// GeomBox through the built library in tesk-render, on both main ray
// servers: the silhouette of a box seen orthographically from above against
// its analytic area, a volumetric box around the camera shaded once (its
// kind-1 hit and the exit face behind it, not once per transparency level),
// and boxes of sizes that are no positive number.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace TUtils;

const char* const boxServers[] = {"default", "embree"};

// A view from (0, 5, 0) down the -y axis: image x is world x, image y world
// z; `orthographic` with the given width, else a pinhole.
std::string boxScene(const std::string& boxes, bool orthographic, const std::string& material,
                     const char* background = "[0, 0, 0]") {
  std::ostringstream s;
  s << R"({"render": {"width": 40, "height": 40, "samples": 1, "seed": 3, "jitter": true},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 5, 0]}, "orthographic": )"
    << (orthographic ? "true" : "false") << R"(, "orthographicWidth": 8}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": )"
    << background << R"(}},
    {"type": "TestBSDFMtl", "name": "mtl", "params": {"bsdf": "light", "color": [1, 1, 1, 1])"
    << material << R"(}})" << boxes << "\n  ]}";
  return s.str();
}

std::string boxNode(const std::string& name, const std::string& params, const std::string& node = "") {
  return ",\n    {\"type\": \"GeomBox\", \"name\": \"" + name + "\", \"params\": {" + params +
         "}},\n    {\"type\": \"Node\", \"name\": \"" + name + "_node\", \"params\": {\"geometry\": \"@" + name +
         "\", \"material\": \"@mtl\"" + node + "}}";
}

struct BoxRendered {
  Image image;
  std::string errors;
};

BoxRendered renderBox(const TempFolder& dir, const std::string& scene, const char* server, const std::string& name) {
  const std::string out = dir.file(name + ".exr");
  const RunResult r = runRender("-plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR +
                                "\" -threads 2 -rayserver " + server + " -o " + out + " " +
                                dir.write(name + ".json", scene));
  BoxRendered result;
  result.errors = r.errors;
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  if (r.exitCode == 0) result.image = readImage(out);
  return result;
}

double redSum(const Image& image) {
  double sum = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) sum += image.pixel(x, y)[0];
  return sum;
}

// A box of 2 x 1 x 3 turned 90 degrees about y (so 3 wide in x, 2 deep in
// z) and a mirrored copy: each covers 6 square units of the 8 x 8 view.
TEST(BoxRender, SilhouetteCoversTheAnalyticArea) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::string node;
  };
  const Case cases[] = {
      {"turned", R"(, "transform": {"matrix": [[0, 0, -1], [0, 1, 0], [1, 0, 0]], "offset": [0.5, 0, 0]})"},
      {"mirrored", R"(, "transform": {"matrix": [[0, 0, 1], [0, 1, 0], [1, 0, 0]], "offset": [-0.5, 0, 0]})"},
  };
  for (const char* server : boxServers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + ", " + c.name);
      const BoxRendered r = renderBox(dir, boxScene(boxNode("box", R"("size_x": 2, "size_y": 1, "size_z": 3)", c.node), true, ""),
                                      server, std::string("sil_") + server + c.name);
      if (r.image.width == 0) continue;
      const double pixelArea = (8.0 / 40) * (8.0 / 40);
      EXPECT_NEAR(redSum(r.image) * pixelArea, 6.0, 0.12);
      // The box's middle is lit, the view's corner is not.
      EXPECT_GT(r.image.pixel(20, 20)[0], 0.5f);
      EXPECT_EQ(r.image.pixel(1, 1)[0], 0.0f);
    }
}

// A half-transparent emitter (emitting on its front side only) before a
// blue sky. Seen from outside, a pixel shows the front face's light and the
// sky through both faces. With the camera inside, the volumetric box shows
// the same (its kind-1 hit faces the camera, then the exit face, then the
// sky), not the light of every transparency level; the non-volumetric box
// shows only the exit face's back: no light, the sky through one face.
TEST(BoxRender, VolumetricBoxAroundTheCameraShadesOnce) {
  TempFolder dir;
  const std::string see = R"(, "transparency": [0.5, 0.5, 0.5, 1])";
  const char* const sky = "[0, 0, 1]";
  const std::string big = R"("size_x": 20, "size_y": 20, "size_z": 20)";
  for (const char* server : boxServers) {
    SCOPED_TRACE(server);
    const BoxRendered outside = renderBox(dir, boxScene(boxNode("box", R"("size_x": 2, "size_y": 1, "size_z": 3)"), true, see, sky),
                                          server, std::string("outside_") + server);
    const BoxRendered solid = renderBox(dir, boxScene(boxNode("box", big), false, see, sky), server,
                                        std::string("exit_") + server);
    const BoxRendered inside = renderBox(dir, boxScene(boxNode("box", big + R"(, "is_volumetric": true)"), false, see, sky),
                                         server, std::string("inside_") + server);
    if (outside.image.width == 0 || solid.image.width == 0 || inside.image.width == 0) continue;
    const float* front = outside.image.pixel(20, 20);
    ASSERT_GT(front[0], 0.1f);
    EXPECT_NEAR(front[2] - front[0], 0.25f, 1e-3f);
    for (int y = 0; y < 40; y += 13)
      for (int x = 0; x < 40; x += 13) {
        SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
        EXPECT_NEAR(inside.image.pixel(x, y)[0], front[0], 1e-3f);
        EXPECT_NEAR(inside.image.pixel(x, y)[2], front[2], 1e-3f);
        EXPECT_NEAR(solid.image.pixel(x, y)[0], 0.0f, 1e-3f);
        EXPECT_NEAR(solid.image.pixel(x, y)[2], 0.5f, 1e-3f);
      }
  }
}

// Sizes that are no positive number: one warning naming the plug-in, the
// other box still renders.
TEST(BoxRender, BadSizesWarnAndTheSceneRenders) {
  TempFolder dir;
  const char* const sizes[] = {R"("size_x": 0)", R"("size_y": -1)", R"("size_z": -0.0)"};
  for (const char* size : sizes) {
    SCOPED_TRACE(size);
    const std::string boxes = boxNode("bad", size) + boxNode("good", R"("size_x": 2, "size_y": 1, "size_z": 3)");
    const BoxRendered r = renderBox(dir, boxScene(boxes, true, ""), "default", "bad");
    EXPECT_NE(r.errors.find("GeomBox"), std::string::npos) << r.errors;
    if (r.image.width == 0) continue;
    EXPECT_NEAR(redSum(r.image) * (8.0 / 40) * (8.0 / 40), 6.0, 0.12);
  }
}

}  // namespace
