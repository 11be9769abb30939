// The layering plug-ins on many render threads at once: the plug-in demo
// scene (scenes/brdfplugins.json: a layered coat behind a noise weight and a
// two-sided translucent leaf seen from both sides, among the other BRDF
// plug-ins) rendered small through tesk-render on eight threads gives the
// one-thread image bit for bit (the layered BSDFs and their layers come
// from per-thread pools and take no lock).
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

using namespace TUtils;

namespace {

// The demo scene at a small size, its mesh files named by absolute paths.
std::string smallDemoScene() {
  const std::string folder = std::string(TESK_SOURCE_DIR) + "/scenes/";
  std::ifstream in(folder + "brdfplugins.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  nlohmann::json& render = scene["render"];
  render["width"] = 64;
  render["height"] = 24;
  render["samples"] = 2;
  render.erase("output");
  for (nlohmann::json& p : scene["plugins"])
    if (p.contains("obj")) p["obj"] = folder + p["obj"].get<std::string>();
  return scene.dump();
}

TEST(LayeringRenderThreadsTest, EightThreadsGiveTheOneThreadImage) {
  const std::string scene = smallDemoScene();
  ASSERT_NE(scene.find("\"BRDFLayered\""), std::string::npos);
  ASSERT_NE(scene.find("\"Mtl2Sided\""), std::string::npos);
  MtlTempFolder dir;
  Image images[2];
  const int threads[2] = {1, 8};
  for (int k = 0; k < 2; k++) {
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, scene, images[k], errors, "-threads " + std::to_string(threads[k]))) << errors;
    EXPECT_EQ(errors, "");
  }
  ASSERT_EQ(images[0].rgba.size(), images[1].rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < images[0].rgba.size(); i++) differing += images[0].rgba[i] != images[1].rgba[i];
  EXPECT_EQ(differing, 0u);
  double sum = 0;
  for (float v : images[0].rgba) sum += v;
  EXPECT_GT(sum, 0);
}

}  // namespace
