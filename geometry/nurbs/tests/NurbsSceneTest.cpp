// Trimmed surfaces in scene files: the demo scene through tesk-render (it
// loads, compiles and renders the rest of the scene without a message), and
// in-process through the scene reader and the render loop with the library's
// own classes, so the surface can be looked at afterwards: the compile saw
// its curves' data of the frame, keyed rows compile at both times, and bad
// references fail the load or warn as they should. A probe geometry measures
// chords with the pixel evaluator on the frame data the render loop filled
// from a RenderView.
#include "framework/BaseInstance.h"
#include "geometry/nurbs/TessellationEvaluators.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

const std::string demoScene = std::string(TESK_SOURCE_DIR) + "/scenes/nurbs.json";

// The scene's plug-ins: a curve pair, a region, a surface on a node, and
// `extra` entries (after a comma).
std::string sceneText(const std::string& surfaceParams, const std::string& extra = "") {
  return R"({"render": {"width": 8, "height": 6, "samples": 1},
  "plugins": [
    {"type": "NURBSCurve", "name": "outerLoop", "params": {"degree": 1, "cvs": [[0, 0, 1], [0, 1, 1], [1, 1, 1], [1, 0, 1]], "knotVector": [0, 0, 1, 2, 3, 3]}},
    {"type": "NURBSCurve", "name": "holeLoop", "params": {"degree": 1, "boundary": [false], "cvs": [[0.4, 0.4, 1], [0.6, 0.4, 1], [0.5, 0.6, 1]], "knotVector": [0, 0, 1, 2, 2]}},
    {"type": "TrimmingRegion", "name": "window", "params": {"outerCurve": ["@outerLoop"], "innerCurves": [["@holeLoop"], []]}},
    {"type": "GeomStaticNURBS", "name": "sheet", "params": {)" +
         surfaceParams + R"(}},
    {"type": "Node", "name": "node", "params": {"geometry": "@sheet"}})" +
         (extra.empty() ? "" : ",\n    " + extra) + "]}";
}

class NurbsScene : public ::testing::Test {
protected:
  NurbsScene() {
    // The core's own types and a texture library: the NURBS classes are this program's.
    manager = openScenePlugins(TESK_PLUGIN_DIR, "/tesk_TexMax.so");
    for (const char* type : types) manager->addSystemDesc(nurbsDesc(type), nullptr);
  }
  ~NurbsScene() override {
    scene.clear();
    manager->deleteAllPlugins();
    for (const char* type : types) manager->removeSystemDesc(nurbsDesc(type), nullptr);
    closeScenePlugins(manager);
  }
  bool load(const std::string& text) {
    const std::string path = (dir.path / "scene.json").string();
    std::ofstream(path) << text;
    return loadScene(path, *manager, scene, error);
  }
  bool render() {
    RenderOptions options;
    options.threads = 1;
    options.quiet = true;
    options.output = (dir.path / "out.exr").string();
    RenderResult result;
    return renderScene(scene, options, result, error);
  }
  GeomStaticNURBS* sheet() { return static_cast<GeomStaticNURBS*>(scene.find("sheet")); }

  static constexpr const char* types[] = {"GeomStaticNURBS", "NURBSCurve", "TrimmingRegionsComplex", "TrimmingRegion"};
  TempFolder dir;
  DefaultPluginManager* manager = nullptr;
  Scene scene;
  std::string error;
};

TEST(NurbsDemoScene, RendersWithoutAMessage) {
  TempFolder dir;
  // The demo scene as it is (it names no file of its own), at a test's size.
  nlohmann::json scene = nlohmann::json::parse(std::ifstream(demoScene));
  scene["render"]["width"] = 100;
  scene["render"]["height"] = 70;
  scene["render"]["samples"] = 2;
  const std::string path = (dir.path / "nurbs.json").string();
  std::ofstream(path) << scene.dump();
  const std::string out = (dir.path / "nurbs.exr").string();
  const RunResult r = runRender("-q -threads 1 -o " + out + " " + path);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  // The debugger output of the plate's, the trimmed panel's, the two spheres' and the torus's compiles.
  std::string compiles;
  for (int i = 0; i < 5; i++) compiles += "Compiling geometry\n";
  EXPECT_EQ(r.errors, compiles);
  EXPECT_EQ(readImage(out).width, 100);
}

TEST_F(NurbsScene, TheCompileSeesTheCurvesOfTheFrame) {
  ASSERT_TRUE(load(sceneText(R"("cvs": [[[0, 0, 0], [0, 1, 0]], [[1, 0, 0], [1, 1, 0]]], "weights": [[1, 1], [1, 1]],
                                 "uDegree": 1, "vDegree": 1, "uKnots": [0, 0, 1, 1], "vKnots": [0, 0, 1, 1],
                                 "trims": ["@window"])")))
      << error;
  ::testing::internal::CaptureStderr();
  const bool rendered = render();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rendered) << error;
  EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;
  GeomStaticNURBS* s = sheet();
  ASSERT_EQ(s->regions.size(), 1u);
  ASSERT_EQ(s->regions[0].outer.size(), 1u);
  EXPECT_EQ(s->regions[0].outer[0].cvs.size(), 4u);
  EXPECT_EQ(s->regions[0].outer[0].degree, 1);
  EXPECT_TRUE(s->regions[0].outer[0].boundary);
  ASSERT_EQ(s->regions[0].holes.size(), 2u);
  ASSERT_EQ(s->regions[0].holes[0].size(), 1u);
  EXPECT_EQ(s->regions[0].holes[0][0].cvs[2].x, 0.6f);  // (u, v) = (0.5, 0.6): x holds v
  EXPECT_TRUE(s->regions[0].holes[1].empty());
  EXPECT_EQ(s->uDegree, 1);
}

TEST_F(NurbsScene, KeyedRowsCompileAtBothTimes) {
  ASSERT_TRUE(load(sceneText(R"("cvs": {"keys": [[0, [[[0, 0, 0], [0, 1, 0]]]], [1, [[[0, 0, 2], [0, 1, 2]]]]]},
                                 "weights": {"keys": [[0, [[1, 1]]], [1, [[3, 3]]]]})")))
      << error;
  ASSERT_TRUE(render()) << error;
  GeomStaticNURBS* s = sheet();
  TeskRenderer renderer;
  s->frameBegin(&renderer);
  const NurbsSurfaceKey first = *s->compile(0);
  const NurbsSurfaceKey second = *s->compile(1);
  EXPECT_EQ(s->keyframes.count(), 2);
  ASSERT_EQ(first.cvs.size(), 1u);
  ASSERT_EQ(second.cvs.size(), 1u);
  ASSERT_EQ(second.cvs[0].size(), 2u);
  EXPECT_EQ(first.cvs[0][1].z, 0);
  EXPECT_EQ(second.cvs[0][1].z, 2);
  EXPECT_EQ(second.weights[0][1], 3);
  s->frameEnd(&renderer);
}

TEST_F(NurbsScene, BadReferencesFailTheLoadOrWarn) {
  EXPECT_FALSE(load(sceneText(R"("listTrimCurves": ["@outerLoop", "@missingCurve"])")));
  EXPECT_NE(error.find("scene.json"), std::string::npos) << error;
  EXPECT_NE(error.find("plugin \"sheet\", parameter \"listTrimCurves\""), std::string::npos) << error;
  EXPECT_NE(error.find("missingCurve"), std::string::npos) << error;

  EXPECT_FALSE(load(sceneText(R"("cvs": [[[0, 0, 0], [0, "x", 0]]])")));
  EXPECT_NE(error.find("plugin \"sheet\", parameter \"cvs\""), std::string::npos) << error;

  EXPECT_FALSE(load(sceneText(R"("trimsComplex": ["@window"])")));  // one reference, not a list
  EXPECT_NE(error.find("parameter \"trimsComplex\": expected a plug-in reference"), std::string::npos) << error;

  // A texture in innerCurves is skipped with a warning naming the region.
  const std::string stray =
      R"({"type": "TexMaxGamma", "name": "tex"},
    {"type": "TrimmingRegion", "name": "stray", "params": {"innerCurves": [["@tex", "@holeLoop"]]}})";
  ASSERT_TRUE(load(sceneText(R"("trims": ["@stray"])", stray))) << error;
  ::testing::internal::CaptureStderr();
  const bool rendered = render();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rendered) << error;
  EXPECT_NE(messages.find("TrimmingRegion \"stray\": parameter \"innerCurves\": 1 element is not a NURBSCurve"),
            std::string::npos)
      << messages;
  ASSERT_EQ(sheet()->regions.size(), 1u);
  ASSERT_EQ(sheet()->regions[0].holes.size(), 1u);
  EXPECT_EQ(sheet()->regions[0].holes[0].size(), 1u);
}

// A geometry source whose instance measures one chord, at its compile, with
// the pixel evaluator on the renderer's frame data, as the surface instance does.
class ViewProbe : public TeskStaticGeomSource {
public:
  explicit ViewProbe(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  static void declareParams(ParamBlock<ViewProbe>) {}
  struct Instance : BaseInstance {
    using BaseInstance::BaseInstance;
    void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                         int count) override {
      BaseInstance::compileGeometry(renderer, transforms, times, count);
      // The chord's world points through the node's transform, which renders
      // them relative to the frame's scene offset as the view position is.
      const TraceTransform& tm = transforms[0];
      auto place = [&](const Vector& p) { return tm.m * p + tm.offs.toVector(); };
      ProjectedPixelLengthEvaluator pixels(renderer->getFrameData());
      measured = pixels.error(place(Vector(2, -2, -13)), place(Vector(4, -2, -13)), place(Vector(3, -1.9f, -13)));
    }
  };
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override {
    return new Instance(static_cast<TeskPlugin*>(this), material, bsdf, renderID, registry, lightList,
                        TraceTransform(tm), objectID, userAttributes, primaryVisibility);
  }
  static inline float measured = 0;
};
PluginClassDesc<ViewProbe> viewProbeDesc(2026121977, "ViewProbe", {EXT_TESK_PLUGIN, EXT_STATIC_GEOM_SOURCE});

TEST(NurbsPixelError, FromTheRenderViewOfTheFrame) {
  // The view 20 units from the chord's midpoint along its -z axis, fov 0.5
  // over 32 pixels: a sagitta of 0.1 there is 0.1 / (20 tan(0.5 / 32)) pixels.
  TempFolder dir;
  DefaultPluginManager* manager = openScenePlugins(TESK_PLUGIN_DIR, "/tesk_RenderView.so");
  manager->addSystemDesc(&viewProbeDesc, nullptr);
  const std::string path = (dir.path / "scene.json").string();
  std::ofstream(path) << R"({"render": {"width": 32, "height": 8, "samples": 1},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"fov": 0.5,
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [3, -2, 7]}}},
    {"type": "ViewProbe", "name": "probe"},
    {"type": "Node", "name": "node", "params": {"geometry": "@probe"}}]})";
  Scene scene;
  std::string error;
  ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
  RenderOptions options;
  options.threads = 1;
  options.quiet = true;
  options.output = (dir.path / "out.exr").string();
  RenderResult result;
  ViewProbe::measured = 0;
  EXPECT_TRUE(renderScene(scene, options, result, error)) << error;
  EXPECT_NEAR(ViewProbe::measured, 0.1 / (20 * std::tan(0.5 / 32)), 1e-3);
  scene.clear();
  manager->deleteAllPlugins();
  manager->removeSystemDesc(&viewProbeDesc, nullptr);
  closeScenePlugins(manager);
}

}  // namespace
