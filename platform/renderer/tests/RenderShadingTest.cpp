// The core's shading services through renderScene: the default grey diffuse
// lit by a uniform environment, with and without diffuse bounces and with
// and without the power heuristic, against what the light transport gives.
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

class RenderShadingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    manager = openScenePlugins(TESK_PLUGIN_DIR);
    // The test material hands out the shared library's BSDFs by a parameter.
    loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    closeScenePlugins(manager);
    manager = nullptr;
  }

  // Renders `plugins` (JSON list items) at 32x32 under an environment of
  // colour `bg` for camera rays and `gi` for secondary rays.
  RenderResult render(const std::string& plugins, const RenderOptions& options, int samples = 64,
                      const char* bg = "[1, 0.5, 0.25]", const char* gi = nullptr,
                      const char* camera = R"("position": [2.2, 1.6, 3.0], "target": [0, 0, 0])") {
    const std::string path =
        dir.write("scene.json", R"({"render": {"width": 32, "height": 32, "samples": )" + std::to_string(samples) +
                                    R"(, "seed": 5, "output": "unused.exr",
        "camera": {)" + camera + R"(, "up": [0, 1, 0], "fov": 40}},
      "plugins": [{"type": "SettingsEnvironment", "name": "sky",
                   "params": {"bg_color": )" + bg + R"(, "gi_color": )" + (gi ? gi : bg) + R"(}}, )" +
                                    plugins + "]}");
    Scene scene;
    std::string error;
    RenderResult result;
    RenderOptions o = options;
    o.quiet = true;
    EXPECT_TRUE(loadScene(path, *manager, scene, error)) << error;
    EXPECT_TRUE(renderScene(scene, o, result, error)) << error;
    return result;
  }

  TempFolder dir;
  static DefaultPluginManager* manager;
};

DefaultPluginManager* RenderShadingTest::manager = nullptr;

// A unit cube at the origin, its faces wound counter-clockwise seen from
// outside (front faces outside).
const char* cube = R"({"type": "GeomStaticMesh", "name": "cubeMesh",
   "params": {"vertices": [[-0.5, -0.5, -0.5], [0.5, -0.5, -0.5], [0.5, 0.5, -0.5], [-0.5, 0.5, -0.5],
                           [-0.5, -0.5, 0.5], [0.5, -0.5, 0.5], [0.5, 0.5, 0.5], [-0.5, 0.5, 0.5]],
              "faces": [0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                        3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5]}},
  {"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh"}})";

// A ground plane under the cube, facing up: light bounces between the two.
const char* ground = R"(, {"type": "GeomStaticMesh", "name": "groundMesh",
   "params": {"vertices": [[-3, -0.5, -3], [3, -0.5, -3], [3, -0.5, 3], [-3, -0.5, 3]],
              "faces": [0, 2, 1, 0, 3, 2]}},
  {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh"}})";

// Mean colour of the pixels whose 3x3 neighbourhood lies wholly on the
// object (the depth pass marks the object's pixels), so that no pixel
// mixes in the background; `count` receives their number.
Color objectMean(const RenderResult& r, int& count) {
  Color sum;
  count = 0;
  for (int y = 1; y + 1 < r.image.height; y++)
    for (int x = 1; x + 1 < r.image.width; x++) {
      bool inside = true;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) inside = inside && r.depth.pixel(x + dx, y + dy)[3] > 0;
      if (!inside) continue;
      const float* p = r.image.pixel(x, y);
      sum += Color(p[0], p[1], p[2]);
      count++;
    }
  return count ? sum * (1.0f / float(count)) : sum;
}

Color imageMean(const RenderResult& r) {
  Color sum;
  for (int y = 0; y < r.image.height; y++)
    for (int x = 0; x < r.image.width; x++) {
      const float* p = r.image.pixel(x, y);
      sum += Color(p[0], p[1], p[2]);
    }
  return sum * (1.0f / float(r.image.width * r.image.height));
}

// A convex object reflects nothing onto itself, so under a uniform sky L
// every point shows albedo times L, whether its light comes from light
// samples alone (no bounces), or from light samples and escaping diffuse
// rays weighted against each other (power heuristic), or from light samples
// with the diffuse rays adding no sky (no power heuristic). With albedo 1
// this is the white furnace.
TEST_F(RenderShadingTest, ConvexObjectUnderUniformSkyShowsAlbedoTimesSky) {
  struct Case {
    float albedo;
    int giDepth;
    bool powerHeuristic;
  } cases[] = {{0.6f, 0, true}, {0.6f, 0, false}, {0.6f, 3, true}, {0.6f, 3, false},
               {1.0f, 3, true}, {1.0f, 3, false}};
  const Color sky(1, 0.5f, 0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE("albedo " + std::to_string(c.albedo) + ", bounces " + std::to_string(c.giDepth) +
                 (c.powerHeuristic ? ", power heuristic" : ", no power heuristic"));
    RenderOptions o;
    o.depth = true;  // objectMean finds the object's pixels by it
    o.defaultAlbedo = c.albedo;
    o.giDepth = c.giDepth;
    o.defaultPowerHeuristic = c.powerHeuristic;
    const RenderResult r = render(cube, o);
    int count = 0;
    const Color m = objectMean(r, count);
    ASSERT_GT(count, 100);
    EXPECT_NEAR(m.r, c.albedo * sky.r, 0.03 * c.albedo * sky.r);
    EXPECT_NEAR(m.g, c.albedo * sky.g, 0.03 * c.albedo * sky.g);
    EXPECT_NEAR(m.b, c.albedo * sky.b, 0.03 * c.albedo * sky.b);
  }
}

// Meshes from outside come wound either way: the default material and the
// test material's diffuse shade the side the ray arrives from, so a cube
// wound inside out (every face seen from behind) looks as the cube does,
// with light samples alone and with its diffuse rays.
TEST_F(RenderShadingTest, DiffuseMaterialsShadeBackFacesAsFrontFaces) {
  const std::string insideOut = R"({"type": "GeomStaticMesh", "name": "cubeMesh",
     "params": {"vertices": [[-0.5, -0.5, -0.5], [0.5, -0.5, -0.5], [0.5, 0.5, -0.5], [-0.5, 0.5, -0.5],
                             [-0.5, -0.5, 0.5], [0.5, -0.5, 0.5], [0.5, 0.5, 0.5], [-0.5, 0.5, 0.5]],
                "faces": [0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 5, 1, 0, 4, 5,
                          3, 2, 6, 3, 6, 7, 0, 7, 4, 0, 3, 7, 1, 6, 2, 1, 5, 6]}}, )";
  const std::string grey = R"({"type": "TestBSDFMtl", "name": "grey",
       "params": {"bsdf": "diffuse", "color": [0.6, 0.6, 0.6]}}, )";
  struct Case {
    const char* label;
    std::string node;
    int giDepth;
  } cases[] = {
      {"default material, light samples", R"({"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh"}})", 0},
      {"default material, bounces", R"({"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh"}})", 3},
      {"test diffuse, light samples",
       grey + R"({"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh", "material": "@grey"}})", 0},
      {"test diffuse, bounces",
       grey + R"({"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh", "material": "@grey"}})", 3},
  };
  const Color sky(1, 0.5f, 0.25f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenderOptions o;
    o.depth = true;
    o.defaultAlbedo = 0.6f;
    o.giDepth = c.giDepth;
    int count = 0;
    const Color m = objectMean(render(insideOut + c.node, o, 16), count);
    ASSERT_GT(count, 100);
    EXPECT_NEAR(m.r, 0.6f * sky.r, 0.03f * 0.6f * sky.r);
    EXPECT_NEAR(m.b, 0.6f * sky.b, 0.03f * 0.6f * sky.b);
  }
}

// With light bouncing between the cube and the ground, the estimate with the
// power heuristic and the one where diffuse rays add no sky are two unbiased
// estimates of the same image.
TEST_F(RenderShadingTest, PowerHeuristicOnAndOffAgree) {
  RenderOptions on, off;
  off.defaultPowerHeuristic = false;
  const std::string scene = std::string(cube) + ground;
  const Color a = imageMean(render(scene, on, 64, "[1, 1, 1]"));
  const Color b = imageMean(render(scene, off, 64, "[1, 1, 1]"));
  EXPECT_NEAR(a.r, b.r, 0.02 * b.r);
  // The bounces matter here: without them the ground under the cube is darker.
  RenderOptions direct;
  direct.giDepth = 0;
  const Color d = imageMean(render(scene, direct, 64, "[1, 1, 1]"));
  EXPECT_LT(d.r, a.r - 0.01f);
}

// The diffuse bounces along a path are the scene's SettingsDMCGI depth: 0
// renders what light samples alone give, its default 3 what a scene without
// the settings gives; a depth the caller sets (a bake's) takes precedence.
TEST_F(RenderShadingTest, TheScenesGIDepthSetsTheBounces) {
  const std::string scene = std::string(cube) + ground;
  const auto dmcgi = [](int depth) {
    return R"({"type": "SettingsDMCGI", "name": "gi", "params": {"depth": )" + std::to_string(depth) + "}}, ";
  };
  RenderOptions sceneOwn, direct;
  direct.giDepth = 0;
  const RenderResult bounced = render(scene, sceneOwn, 16, "[1, 1, 1]");
  const RenderResult unbounced = render(scene, direct, 16, "[1, 1, 1]");
  ASSERT_LT(imageMean(unbounced).r, imageMean(bounced).r - 0.01f);  // the bounces show
  struct Case {
    const char* label;
    std::string settings;
    int callerDepth;
    const RenderResult& expected;
  } cases[] = {
      {"depth 0", dmcgi(0), -1, unbounced},
      {"depth 3", dmcgi(3), -1, bounced},
      {"the caller's 0 over the scene's 3", dmcgi(3), 0, unbounced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RenderOptions o;
    o.giDepth = c.callerDepth;
    const RenderResult r = render(c.settings + scene, o, 16, "[1, 1, 1]");
    ASSERT_EQ(r.image.width, c.expected.image.width);
    int differing = 0;
    for (int y = 0; y < r.image.height; y++)
      for (int x = 0; x < r.image.width; x++)
        differing += std::memcmp(r.image.pixel(x, y), c.expected.image.pixel(x, y), 3 * sizeof(float)) != 0;
    EXPECT_EQ(differing, 0);
  }
}

// Two black, half transparent planes across the whole view: a camera ray
// passes both (while it has transparency levels left) and sees the camera
// rays' background behind them, not the secondary rays' colour.
TEST_F(RenderShadingTest, CameraRaysContinueThroughTransparentSurfaces) {
  struct Case {
    int levels;
    float expected;  // of the background
  } cases[] = {{50, 0.25f}, {2, 0.25f}, {1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("transparency levels " + std::to_string(c.levels));
    const std::string plane = R"({"type": "GeomStaticMesh", "name": "plane",
         "params": {"vertices": [[-9, -9, 0], [9, -9, 0], [9, 9, 0], [-9, 9, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "TestBSDFMtl", "name": "veil",
       "params": {"bsdf": "diffuse", "color": [0, 0, 0], "transparency": [0.5, 0.5, 0.5]}},
      {"type": "Node", "name": "near", "params": {"geometry": "@plane", "material": "@veil"}},
      {"type": "Node", "name": "far", "params": {"geometry": "@plane", "material": "@veil",
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, -1]}}},
      {"type": "SettingsOptions", "name": "options", "params": {"mtl_transpMaxLevels": )" +
                              std::to_string(c.levels) + "}}";
    const RenderResult r = render(plane, RenderOptions(), 1, "[1, 0.5, 0.25]", "[0, 0, 0]",
                                  R"("position": [0, 0, 3], "target": [0, 0, 0])");
    const Color m = imageMean(r);
    EXPECT_NEAR(m.r, c.expected * 1.0f, 1e-4);
    EXPECT_NEAR(m.g, c.expected * 0.5f, 1e-4);
    EXPECT_NEAR(m.b, c.expected * 0.25f, 1e-4);
  }
}

// A hit without a material of its own is shaded through the core's default
// material, by the same core shading a material's BSDFs get: the cube and
// the ground without materials give, pixel for pixel, the image they give
// with a grey diffuse test material of the default's albedo (and not the
// black of a hit nothing shades).
TEST_F(RenderShadingTest, HitsWithoutAMaterialShadeAsTheDefaultGreyDiffuse) {
  const std::string grey = R"({"type": "TestBSDFMtl", "name": "grey",
       "params": {"bsdf": "diffuse", "color": [0.6, 0.6, 0.6]}}, )";
  std::string withMaterial = grey + cube + ground;
  for (const char* node : {"\"geometry\": \"@cubeMesh\"", "\"geometry\": \"@groundMesh\""}) {
    const size_t at = withMaterial.find(node);
    ASSERT_NE(at, std::string::npos);
    withMaterial.insert(at + std::strlen(node), ", \"material\": \"@grey\"");
  }
  RenderOptions o;
  o.depth = true;
  o.defaultAlbedo = 0.6f;
  const RenderResult without = render(std::string(cube) + ground, o, 16, "[1, 1, 1]");
  const RenderResult with = render(withMaterial, o, 16, "[1, 1, 1]");
  int differing = 0;
  for (int y = 0; y < without.image.height; y++)
    for (int x = 0; x < without.image.width; x++)
      for (int k = 0; k < 3; k++) differing += without.image.pixel(x, y)[k] != with.image.pixel(x, y)[k];
  EXPECT_EQ(differing, 0);
  int count = 0;
  EXPECT_GT(objectMean(without, count).r, 0.1f);  // lit grey, not black
  EXPECT_GT(count, 100);
}

// The light linker and the render-id queries tell nodes and lights' visible
// emitters apart by their render ids: within a frame no two are equal.
TEST_F(RenderShadingTest, NodesAndVisibleLightsHaveDistinctRenderIds) {
  const std::string path = dir.write("ids.json", std::string(R"({"render": {"width": 8, "height": 8, "samples": 1,
      "output": "unused.exr", "camera": {"position": [2.2, 1.6, 3.0], "target": [0, 0, 0], "up": [0, 1, 0]}},
    "plugins": [)") + cube + ground + R"(,
      {"type": "LightSphere", "name": "bulb", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
       "offset": [0, 1.5, 0]}, "radius": 0.1}},
      {"type": "LightRectangle", "name": "panel", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0],
       [0, 0, 1]], "offset": [1, 1.5, 0]}}}]})");
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  RenderOptions o;
  o.quiet = true;
  RenderResult result;
  ASSERT_TRUE(renderScene(scene, o, result, error)) << error;
  std::vector<std::pair<std::string, int>> ids;
  TeskContext blank;
  for (const ScenePlugin& sp : scene.plugins) {
    if (sp.type == "Node") ids.emplace_back(sp.name, static_cast<SceneNode*>(sp.plugin)->getRenderID(blank));
    else if (auto* g = static_cast<GeomGenInterface*>(sp.plugin->getInterface(EXT_GEOM_GEN)))
      ids.emplace_back(sp.name, g->getGeometryFlags());
  }
  ASSERT_EQ(ids.size(), 4u);
  for (size_t i = 0; i < ids.size(); i++)
    for (size_t j = i + 1; j < ids.size(); j++)
      EXPECT_NE(ids[i].second, ids[j].second) << ids[i].first << " and " << ids[j].first;
}

// The depth pass is traced only when asked for, and tracing it changes
// nothing in the image: every sample draws from its own pixel's stream.
TEST_F(RenderShadingTest, TheDepthPassIsTracedOnlyWhenAskedAndLeavesTheImageAlone) {
  RenderOptions plain, depth;
  depth.depth = true;
  const std::string scene = std::string(cube) + ground;
  const RenderResult a = render(scene, plain, 4, "[1, 1, 1]");
  const RenderResult b = render(scene, depth, 4, "[1, 1, 1]");
  int differing = 0, withoutDepth = 0, withDepth = 0;
  for (int y = 0; y < a.image.height; y++)
    for (int x = 0; x < a.image.width; x++) {
      for (int k = 0; k < 4; k++) differing += a.image.pixel(x, y)[k] != b.image.pixel(x, y)[k];
      withoutDepth += a.depth.pixel(x, y)[3] > 0;
      withDepth += b.depth.pixel(x, y)[3] > 0;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(withoutDepth, 0);
  EXPECT_GT(withDepth, 100);  // the cube and the ground fill most of the view
}

}  // namespace
