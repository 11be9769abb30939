// The wrappers on many render threads at once: the shadow-catcher demo
// (scenes/mattes.json: a matte ground catching a wrapped ball's shadow)
// rendered small through tesk-render on eight threads gives the one-thread
// image bit for bit (the matte BSDFs and fragments come from per-thread
// pools and managers and take no lock).
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

using namespace TUtils;

namespace {

std::string smallDemoScene() {
  const std::string folder = std::string(TESK_SOURCE_DIR) + "/scenes/";
  std::ifstream in(folder + "mattes.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  nlohmann::json& render = scene["render"];
  render["width"] = 48;
  render["height"] = 36;
  render["samples"] = 2;
  render.erase("output");
  for (nlohmann::json& p : scene["plugins"])
    if (p.contains("obj")) p["obj"] = folder + p["obj"].get<std::string>();
  return scene.dump();
}

TEST(MatteRenderThreadsTest, EightThreadsGiveTheOneThreadImage) {
  const std::string scene = smallDemoScene();
  ASSERT_NE(scene.find("\"MtlWrapper\""), std::string::npos);
  ASSERT_NE(scene.find("\"MtlWrapperMaya\""), std::string::npos);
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
  // The matte's shadow: some ground pixels are darker than the plate and
  // their alpha stays 1.
  int shadowed = 0;
  for (int y = 0; y < images[0].height; y++)
    for (int x = 0; x < images[0].width; x++) {
      const float* p = images[0].pixel(x, y);
      shadowed += p[2] < 0.5f && p[0] < 0.2f && p[3] > 0.99f;
    }
  EXPECT_GT(shadowed, 10);
}

}  // namespace
