// The host Tesk renderer's bake through the render loop, driven by the light
// meter (tesklightmeter2011.so) of a live host scene read from a scene file:
// under a point light of known intensity each grid point's illuminance
// against I cos(theta) / r^2 (a renderer omni light, and a host IES light
// on a host node whose candela the test reads from its file), and the
// light's direction; an occluder's shadow on one
// point under a white ceiling (no direct light there, indirect light
// still); the overcast sky's daylight factor over an open floor.
#include "platform/host/HostScene.h"
#include "platform/host/HostSceneFile.h"
#include "platform/host/HostTeskRenderer.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/renderer/HostBake.h"
#include "platform/renderer/SceneHostLibraries.h"
#include "platform/testing/IESNadirCandela.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

// The meter's block as its files store it: the grid counts, the result tables.
constexpr ParamID kWsegs = 4, kLsegs = 5, kTotal = 40, kDirect = 41, kIndirect = 42, kDaylight = 43,
                  kTotalDir = 50;
const Interface_ID kMeterMixin(0x771141b0, 0x653c1ad0);
constexpr FunctionID kCalculate = 0;

// The meter's 3 x 3 grid over `size` x `size` at the origin: point k at
// ((k mod 3) - 1, (k div 3) - 1, 0) x size / 2.
Point3 gridPoint(int k, float size = 2) { return Point3(float(k % 3 - 1), float(k / 3 - 1), 0) * (size / 2); }

std::string meterNode(float size) {
  const std::string s = std::to_string(size);
  return R"({"name": "Meter01", "object": {"library": "tesklightmeter2011.so", "class": "TeskLightMeter",
             "set": ["wsegs=3", "lsegs=3", "width=)" + s + R"(", "length=)" + s + R"("]}})";
}

// A white one-sided quad of `size` centred at `centre`, facing `up` or down.
std::string quad(const std::string& name, Point3 centre, float size, bool facingDown, float albedo) {
  const float h = size / 2, x = centre.x, y = centre.y, z = centre.z;
  const std::string faces = facingDown ? "[0, 2, 1, 0, 3, 2]" : "[0, 1, 2, 0, 2, 3]";
  auto v = [&](float dx, float dy) {
    return "[" + std::to_string(x + dx) + ", " + std::to_string(y + dy) + ", " + std::to_string(z) + "]";
  };
  const std::string a = std::to_string(albedo);
  return R"({"type": "GeomStaticMesh", "name": ")" + name + R"(@mesh", "params": {"vertices": [)" + v(-h, -h) + ", " +
         v(h, -h) + ", " + v(h, h) + ", " + v(-h, h) + R"(], "faces": )" + faces + R"(}},
    {"type": "BRDFDiffuse", "name": ")" + name + R"(@mtl", "params": {"color": [)" + a + ", " + a + ", " + a +
         R"(]}},
    {"type": "Node", "name": ")" + name + R"(", "params": {"geometry": "@)" + name + R"(@mesh", "material": "@)" + name +
         R"(@mtl"}})";
}

// The live host scene of a scene file, its meter measured through the render loop's bake.
struct BakedMeter {
  TempFolder dir;
  ::HostScene scene{&sceneHostClasses()};
  Animatable* meter = nullptr;
  std::string error;

  // At most `samples` a pixel (the meter asks 100 subdivs, 10000 samples);
  // `hostNodes` beside the meter's node of a 2 x 2 (or `size`) grid.
  BakedMeter(const std::string& plugins, int samples, const std::string& hostNodes = "", float size = 2) {
    const std::string file =
        dir.write("meter.json", "{\"plugins\": [" + plugins + "], \"host_nodes\": [" + meterNode(size) +
                                    (hostNodes.empty() ? "" : ", " + hostNodes) + "]}");
    SceneObjectMaker maker;
    if (!loadHostScene(file, scene, nullptr, error, &maker)) return;
    INode* node = scene.GetINodeByName("Meter01");
    meter = node ? node->GetObjectRef() : nullptr;
    if (!meter) return;
    HostBakeRoad previous = setHostBakeRoad(renderLoopBakeRoad({file, TESK_PLUGIN_DIR, 2, samples}));
    auto* mixin = static_cast<FPInterface*>(meter->GetInterface(kMeterMixin));
    FPValue result;
    FPParams none;
    if (mixin) mixin->Invoke(kCalculate, result, &none);
    setHostBakeRoad(previous);
  }
  IParamBlock2* pb() { return meter ? meter->GetParamBlock(0) : nullptr; }
  float value(ParamID id, int k) { return pb() && k < pb()->Count(id) ? pb()->GetFloat(id, 0, k) : -1.0f; }
};

TEST(HostBake, APointLightsIlluminanceAndDirectionAtEveryGridPoint) {
  TESK_REQUIRE_TEST_DATA();
  const std::string ies = std::string(TESK_DATA_DIR) + "/ies/1.ies";
  const double candela = iesNadirCandela(ies);
  ASSERT_GT(candela, 0);
  struct Case {
    const char* label;
    std::string plugins, hostNodes;
    Point3 lamp;
    double intensity;  // what the meter reads as I: lux = I cos(theta) / r^2
    float size;        // of the grid
  } cases[] = {
      // The renderer's light: a white surface shows I cos / r^2, which the meter scales by 1500.
      {"a renderer LightOmni of intensity 7",
       R"({"type": "LightOmni", "name": "lamp", "params": {"intensity": 7, "shadowRadius": 0,
          "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0.3, 0.2, 2]}}})",
       "", Point3(0.3f, 0.2f, 2), 1500 * 7.0, 2},
      // The host's light hands the renderer candela x pi / 1500, which the meter takes back:
      // the file's own candela (a grid small enough to see only the nadir's).
      {"a host IES light of the file's flux", "",
       R"({"name": "lamp", "object": {"library": "teskieslight2011.so", "class": "TeskIES",
          "set": ["ies_file=)" + ies + R"(", "shadow_bias=0", "use_light_shape=0"]},
          "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 2]}})",
       Point3(0, 0, 2), candela, 0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BakedMeter m(c.plugins, 4, c.hostNodes, c.size);
    ASSERT_TRUE(m.pb()) << m.error;
    ASSERT_EQ(m.pb()->Count(kTotal), 9);
    for (int k = 0; k < 9; k++) {
      SCOPED_TRACE("grid point " + std::to_string(k));
      const Point3 toLamp = c.lamp - gridPoint(k, c.size);
      const float r = toLamp.Length();
      const double lux = c.intensity * (toLamp.z / r) / (r * r);
      EXPECT_NEAR(m.value(kTotal, k), lux, 0.01 * lux);
      EXPECT_NEAR(m.value(kDirect, k), lux, 0.01 * lux);
      EXPECT_NEAR(m.value(kIndirect, k), 0, 0.01 * lux);
      const Point3 d = m.pb()->GetPoint3(kTotalDir, 0, k);
      EXPECT_NEAR((d - toLamp * (1 / r)).Length(), 0, 0.01);
    }
  }
}

TEST(HostBake, AnOccludersShadowUnderAWhiteCeiling) {
  // The lamp over the middle point; a small quad halfway to the corner point 8 hides it from the lamp.
  BakedMeter m(R"({"type": "LightOmni", "name": "lamp", "params": {"intensity": 5, "shadowRadius": 0,
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 1.5]}}}, )" +
               quad("occluder", Point3(0.5f, 0.5f, 0.75f), 0.2f, true, 0) + ", " +
               quad("ceiling", Point3(0, 0, 2), 10, true, 0.8f),
               16);
  ASSERT_TRUE(m.pb()) << m.error;
  ASSERT_EQ(m.pb()->Count(kDirect), 9);
  EXPECT_EQ(m.value(kDirect, 8), 0) << "the corner point is in the occluder's shadow";
  EXPECT_GT(m.value(kIndirect, 8), 0) << "the ceiling still lights it";
  EXPECT_GT(m.value(kTotal, 8), 0);
  for (int k : {0, 2, 4, 6}) {
    SCOPED_TRACE("grid point " + std::to_string(k));
    const Point3 toLamp = Point3(0, 0, 1.5f) - gridPoint(k);
    const float r = toLamp.Length(), lux = 1500 * 5 * (toLamp.z / r) / (r * r);
    EXPECT_NEAR(m.value(kDirect, k), lux, 0.01 * lux) << "the lit points see the whole lamp";
    EXPECT_GT(m.value(kIndirect, k), 0);
  }
}

TEST(HostBake, TheOvercastSkysDaylightFactorOverAnOpenFloor) {
  TESK_REQUIRE_TEST_DATA();
  std::string param, why;
  ASSERT_TRUE(sceneHostClass("tesksky2011.so", "", param, why) || param != "library") << why;
  // A lamp as bright as the sky over the middle point lights the three
  // orientations; the daylight pass switches it off and on again.
  const std::string ies = std::string(TESK_DATA_DIR) + "/ies/3.ies";
  BakedMeter m("", 1600, R"({"name": "lamp", "object": {"library": "teskieslight2011.so", "class": "TeskIES",
      "set": ["ies_file=)" + ies + R"(", "shadow_bias=0", "use_light_shape=0"]},
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0.5]}})");
  ASSERT_TRUE(m.pb()) << m.error;
  ASSERT_EQ(m.pb()->Count(kDaylight), 9);
  double mean = 0;
  for (int k = 0; k < 9; k++) mean += m.value(kDaylight, k) / 9;
  EXPECT_NEAR(mean, 100, 2);
  for (int k = 0; k < 9; k++) EXPECT_NEAR(m.value(kDaylight, k), 100, 5) << "grid point " << k;
  const double nadir = iesNadirCandela(ies) / 0.25;
  EXPECT_NEAR(m.value(kTotal, 4), nadir, 0.01 * nadir) << "the lamp alone lights the orientations";
  Object* lamp = m.scene.GetINodeByName("lamp")->GetObjectRef();
  EXPECT_TRUE(static_cast<LightObject*>(lamp)->GetUseLight());
}

TEST(HostBake, ANodeWithoutAMeshAndANameNothingIsLentAsAreSaid) {
  ::HostScene scene;
  HostSceneNode* empty = scene.newNode("empty");
  HostBakeRoad road = renderLoopBakeRoad({"", TESK_PLUGIN_DIR, 1, 1});
  HostBakeJob job;
  job.core = &scene, job.root = scene.GetRootNode(), job.node = empty, job.width = job.height = 2;
  std::string why;
  EXPECT_FALSE(road(job, why));
  EXPECT_EQ(why, "the node has no mesh to bake");

  TempFolder dir;
  const std::string file = dir.write("lent.json", R"({"render": {"width": 2, "height": 2, "output": "x.exr"},
      "plugins": [{"type": "HostTexmap", "name": "sky", "params": {"lent": "nothing"}}]})");
  const RunResult r = runRender("\"" + file + "\" -o " + dir.file("x.exr"));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.errors.find("sky"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("no texture map is lent as \"nothing\""), std::string::npos) << r.errors;
}

}  // namespace
